/*
 * Brings the engine up, runs its frames and takes it down again, with the pointers and option
 * values of the first unnamed namespace as shared state. Main::setup() builds the core objects,
 * reads the command line and project settings, then calls setup2(), which opens the OS layer,
 * starts the servers and registers the types. start() chooses the main loop and hands it to the
 * OS, iteration() runs one frame per call and returns true when the loop should end, and cleanup()
 * frees the rest. start() and cleanup() refuse to run unless setup2() reached its end; errors
 * before setup2() are undone by setup_failed().
 */
#include "main/main.h"

// Sections: module state; help and version; command line; start-up, first phase; start-up,
// second phase; physics servers; main start; frame iteration; clean-up.
//
// Subsystems that are not part of this build yet have their places marked where the start-up
// order puts them; each joins at that place when it lands.

#include <cstdio>

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/file_access_network.h"
#include "core/io/file_access_pack.h"
#include "core/io/file_access_zip.h"
#include "core/io/logger.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/object/script_debugger_local.h"
#include "core/object/script_language.h"
#include "core/os/input_map.h"
#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/os/time.h"
#include "core/register_core_types.h"
#include "drivers/png/register_png_driver.h"
#include "core/string/print_string.h"
#include "core/string/translation.h"
#include "core/templates/rid.h"
#include "core/version.h"
#include "main/boot_splash.h"
#include "main/frame_timing.h"
#include "main/input_default.h"
#include "main/performance.h"
#include "modules/register_module_types.h"
#include "platform/java/api/java_class_wrapper.h"
#include "platform/javascript/api/javascript_singleton.h"
#include "scene/debugger/script_debugger_remote.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/register_scene_types.h"
#include "servers/arvr_server.h"
#include "servers/audio_server.h"
#include "servers/camera_server.h"
#include "servers/navigation_2d_server.h"
#include "servers/navigation_server.h"
#include "servers/physics_2d_server.h"
#include "servers/physics_server.h"
#include "servers/register_server_types.h"
#include "servers/visual_server.h"


// -- Module state -----------------------------------------------------------------------------------

namespace {

// The project's own address, shown in the banner and the help.
const char *const ENGINE_WEB_ADDRESS = "https://vexel.example";

// The pointers here are null until their object is made and are set back to null when it is freed,
// which is what the clean-up paths test before deleting. reset_run_state() does not touch them, so
// clearing one without freeing its object would lose the object.
Engine *engine = nullptr;
ProjectSettings *project_settings = nullptr;
InputMap *input_map = nullptr;
Time *time_object = nullptr;
TranslationServer *translation_server = nullptr;
Performance *performance = nullptr;
// Stays null when some other PackedData singleton already exists at setup; then this code adds no
// pack sources to it and does not free it either.
PackedData *packed_data = nullptr;
ZipArchive *zip_packed_data = nullptr;
RemoteFileClient *remote_fs_client = nullptr;
MessageQueue *message_queue = nullptr;
ScriptDebugger *script_debugger = nullptr;
AudioServer *audio_server = nullptr;
ARVRServer *arvr_server = nullptr;
CameraServer *camera_server = nullptr;
PhysicsServer *physics_server = nullptr;
Physics2DServer *physics_2d_server = nullptr;
NavigationServer *navigation_server = nullptr;
Navigation2DServer *navigation_2d_server = nullptr;
// Attached to the visual server at the end of setup2() and flushed once a frame by iteration(),
// after the idle step.
VisualServerCallbacks *vs_callback_queue = nullptr;

// Set as one of the last acts of setup2() and cleared by cleanup(). start() and cleanup() check it
// first, so neither works on a half-built engine.
bool _start_success = false;
bool profiling_requested = false;

// Values from the command line.
bool help_requested = false;
String audio_driver_name;
String video_driver_name;
String tablet_driver_name;
String forced_locale;
bool quit_after_first_frame = false;
// 0 doubles as "not given": setup() then takes the delay from the project setting, so a command
// line delay of 0 cannot override a project's own delay.
int frame_delay_ms = 0;
int64_t focus_steal_pid = 0;
// Kept as the negative because the option turns something off; setup2() passes the inverse to the
// visual server.
bool render_loop_disabled = false;
int fixed_fps = -1; // -1: real time; a given 0 or below also means real time
bool print_fps = false;

// Start-up results used by the frame.
OS::VideoMode window_request;
// Both indices are positions in the OS's own driver lists and are handed to os->initialize(). 0,
// the first driver, also stands for a name that the list does not hold.
int video_driver_index = 0;
int audio_driver_index = 0;
bool delta_sync_after_draw = false;
bool agile_event_flushing = false;

// Frame state.
int frame_depth = 0;
// Microseconds gathered towards the next FPS report. iteration() keeps what lies past the full
// second, so the reports do not drift.
uint32_t elapsed_usec = 0;
uint32_t frame_count = 0;
uint64_t previous_ticks = 0;
// Clock reading that stands in for the frame's start when delta_sync_after_draw is on. With the
// option off, iteration() still writes it each frame but takes nothing from it.
uint64_t post_draw_ticks = 0;
// The two maxima hold the slowest idle part and the slowest single physics step since the last FPS
// report, in microseconds, and go back to 0 with each report.
uint64_t idle_time_max = 0;
uint64_t physics_time_max = 0;
// Counts down once per FPS report; while it is above 0 the report is not printed, though the
// engine and performance values are still updated.
int fps_reports_to_skip = 3;
// Set by Main::force_redraw() and cleared only after a forced draw, so a request made while the
// window cannot draw waits for a frame that can.
bool redraw_forced = false;

// Turns clock readings into a number of physics steps and an idle step. It carries state from
// frame to frame, so start() must prime it with the current time before the first iteration().
PhysicsStepTimer step_timer;

// Every value above back to its start: a process that sets the engine up again (tests, tools)
// must not inherit options or frame statistics from the previous run.
void reset_run_state() {
    // A new option or frame value must be reset here with the same start value as its declaration,
    // or a second setup() in one process begins with the old one. The object pointers are left
    // out, since the clean-up paths clear those as they free.
    _start_success = false;
    profiling_requested = false;
    help_requested = false;
    audio_driver_name = String();
    video_driver_name = String();
    tablet_driver_name = String();
    forced_locale = String();
    quit_after_first_frame = false;
    frame_delay_ms = 0;
    focus_steal_pid = 0;
    render_loop_disabled = false;
    fixed_fps = -1;
    print_fps = false;
    window_request = OS::VideoMode();
    video_driver_index = 0;
    audio_driver_index = 0;
    delta_sync_after_draw = false;
    agile_event_flushing = false;
    frame_depth = 0;
    elapsed_usec = 0;
    frame_count = 0;
    previous_ticks = 0;
    post_draw_ticks = 0;
    idle_time_max = 0;
    physics_time_max = 0;
    fps_reports_to_skip = 3;
    redraw_forced = false;
    step_timer = PhysicsStepTimer();
}

// The real time from the command line: a rate of 0 would divide by zero.
int effective_fixed_fps() {
    // Folds 0 and all negative rates into -1, the one value iteration() compares with to tell real
    // time from a fixed rate. Use this in place of fixed_fps itself: "--fixed-fps 0" gives -1,
    // "--fixed-fps 30" gives 30.
    return fixed_fps > 0 ? fixed_fps : -1;
}

} // namespace

// -- Help and version -------------------------------------------------------------------------------

String Main::get_full_version_text() {
    const String hash = VERSION_HASH;
    // A hash of one character or none counts as no hash, and the text is then the configured
    // version alone. Otherwise the first nine characters follow after a dot: "0123456789abcdef"
    // adds ".012345678".
    if (hash.length() <= 1) {
        return VERSION_FULL_CONFIG;
    }
    return String(VERSION_FULL_CONFIG) + "." + hash.substr(0, 9);
}

// Printed at the head of the help and again at the start of setup2(), so one change here alters
// both.
String Main::get_banner_text() {
    return "Vexel Engine v" + get_full_version_text() + " - " + ENGINE_WEB_ADDRESS;
}

namespace {

// The driver names as "'a', 'b'".
String driver_list(int p_count, const char *(*p_name)(int)) {
    // The names come through a plain function pointer so that one loop serves audio and video
    // drivers alike; audio_driver_at and video_driver_at below are the adapters. A count of 0
    // gives an empty text.
    String list;
    for (int i = 0; i < p_count; i++) {
        if (i > 0) {
            list += ", ";
        }
        list += "'" + String(p_name(i)) + "'";
    }
    return list;
}

// A free function is needed because driver_list() and valid_driver_options() take a plain function
// pointer, which cannot carry the OS object along.
const char *audio_driver_at(int p_index) {
    return OS::get_singleton()->get_audio_driver_name(p_index);
}

const char *video_driver_at(int p_index) {
    return OS::get_singleton()->get_video_driver_name(p_index);
}

// The valid names as "'a', 'b' and 'c'".
String valid_driver_options(int p_count, const char *(*p_name)(int)) {
    String list;
    for (int i = 0; i < p_count; i++) {
        if (i > 0) {
            // Only the separator before the last name is " and ". Three names give "'a', 'b' and
            // 'c'", two give "'a' and 'b'", and one gets no separator at all.
            list += i == p_count - 1 ? " and " : ", ";
        }
        list += "'" + String(p_name(i)) + "'";
    }
    return list;
}

// Writes straight through the OS, so it does not depend on the project settings. setup_failed()
// calls it after "--help", which stops the start-up before any project is loaded.
void print_help(const char *p_binary) {
    OS *os = OS::get_singleton();
    os->print("%s\n", Main::get_banner_text().utf8().get_data());
    os->print("Copyright (c) the Vexel Engine contributors.\n");
    os->print("This software is provided as is, without warranty of any kind.\n");
    os->print("See the license that comes with it for the terms of use.\n");
    os->print("\n");
    os->print("Usage: %s [options] [path to scene or 'project.vexel' file]\n", p_binary);
    os->print("\n");

    os->print("General options:\n");
    os->print("  -h, --help                       Display this help message.\n");
    os->print("  --version                        Display the version string.\n");
    os->print("  -v, --verbose                    Use verbose stdout mode.\n");
    os->print("  --quiet                          Quiet mode, silences stdout messages. Errors are still displayed.\n");
    os->print("\n");

    os->print("Run options:\n");
    os->print("  -q, --quit                       Quit after the first iteration.\n");
    os->print("  -l, --language <locale>          Use a specific locale (<locale> being a two-letter code).\n");
    os->print("  --path <directory>               Path to a project (<directory> must contain a 'project.vexel' "
              "file).\n");
    os->print("  -u, --upwards                    Scan folders upwards for project.vexel file.\n");
    os->print("  --main-pack <file>               Path to a pack (.pck) file to load.\n");
    os->print("  --render-thread <mode>           Render thread mode ('unsafe', 'safe', 'separate').\n");
    os->print("  --remote-fs <address>            Remote filesystem (<host/IP>[:<port>] address).\n");
    os->print("  --remote-fs-password <password>  Password for remote filesystem.\n");
    // The list of names is built from what this platform's OS object reports, so the help shows
    // the same names that the parser accepts for the option.
    os->print("  --audio-driver <driver>          Audio driver (%s).\n",
              driver_list(os->get_audio_driver_count(), audio_driver_at).utf8().get_data());
    os->print("  --video-driver <driver>          Video driver (%s).\n",
              driver_list(os->get_video_driver_count(), video_driver_at).utf8().get_data());
    os->print("\n");

    os->print("Debug options:\n");
    os->print("  -d, --debug                      Debug (local stdout debugger).\n");
    // The doubled percent sign prints as a single one, because this text is itself a printf
    // format. setup() turns "%20" inside an argument back into a space.
    os->print("  -b, --breakpoints                Breakpoint list as source::line comma-separated pairs, no spaces "
              "(use %%20 instead).\n");
    os->print("  --profiling                      Enable profiling in the script debugger.\n");
    os->print("  --remote-debug <address>         Remote debug (<host/IP>:<port> address).\n");
    os->print("  --frame-delay <ms>               Simulate high CPU load (delay each frame by <ms> milliseconds).\n");
    os->print("  --time-scale <scale>             Force time scale (higher values are faster, 1.0 is normal "
              "speed).\n");
    os->print("  --disable-render-loop            Disable render loop so rendering only occurs when called "
              "explicitly from script.\n");
    os->print("  --disable-crash-handler          Disable crash handler when supported by the platform code.\n");
    os->print("  --fixed-fps <fps>                Force a fixed number of frames per second. This setting disables "
              "real-time synchronization.\n");
    os->print("  --print-fps                      Print the frames per second to the stdout.\n");
    os->print("\n");

    os->print("Standalone tools:\n");
    os->print("  -s, --script <script>            Run a script.\n");
    os->print("  --check-only                     Only parse for errors and quit (use with --script).\n");
}

// GLOBAL_DEF with an editor hint.
Variant global_def_hinted(const String &p_name, const Variant &p_default, PropertyHint p_hint,
                          const String &p_hint_string, bool p_restart = false) {
    // The hint is attached after the setting is defined, and its type is taken from the default.
    // The type of p_default therefore matters: 30 describes an integer setting, 0.1 a real one.
    // The value returned is the one _GLOBAL_DEF yields, so callers can define and read in one
    // step.
    const Variant value = _GLOBAL_DEF(p_name, p_default, p_restart);
    ProjectSettings::get_singleton()->set_custom_property_info(
        p_name, PropertyInfo(p_default.get_type(), p_name, p_hint, p_hint_string));
    return value;
}

// -- Command line -----------------------------------------------------------------------------------

// The values the parser hands on to the rest of setup, local to it.
struct CommandLine {
    bool quiet_output = false;
    String remote_fs_address;
    String remote_fs_password;
    // An unknown mode word also leaves this at -1, so setup() falls back to the project setting in
    // both cases.
    int render_thread_mode = -1; // not given
    // Stays "." when the process could change into the requested folder, as the project then lies
    // in the current directory. Only when that change fails is the requested path itself kept
    // here.
    String project_folder = ".";
    bool search_upwards = false;
    Vector<String> breakpoint_list;
    String main_pack_file;
    // The debugger options share this one field, so the last one on the command line decides.
    String debugger_kind; // "", "local" or "remote"
    String debugger_address;
    bool breakpoints_skipped = false;
    List<String> plain_args;
};

// The folder part of a path to the project file ("." when there is none).
String project_file_folder(const String &p_arg) {
    // The later of the two kinds of separator wins, which also handles mixed paths:
    // "games/demo/project.vexel" gives "games/demo". rfind() yields -1 for a separator that is
    // absent, so the maximum is -1 only when both are.
    const int slash = MAX(p_arg.rfind("/"), p_arg.rfind("\\"));
    return slash == -1 ? String(".") : p_arg.substr(0, slash);
}

// Reads the arguments into the module state and r_line. OK, ERR_HELP after "--help" or
// "--version", or ERR_INVALID_PARAMETER after printing what was wrong.
Error parse_command_line(const List<String> &p_args, CommandLine &r_line) {
    OS *os = OS::get_singleton();
    for (const List<String>::Element *e = p_args.front(); e; e = e->next()) {
        const String &arg = e->get();
        // Fetched before any option is handled, because take_value moves e on to this element. The
        // loop's own step then goes past the value, which is why a value is never read as an
        // option itself.
        const List<String>::Element *next = e->next();
        // Takes the next argument as the option's value; false (after the message) when there is none.
        const auto take_value = [&](String &r_value, const char *p_missing) -> bool {
            // Only the presence of a next argument is tested, not its look: "--path -v" takes "-v"
            // as the path. On a missing value neither e nor r_value changes.
            if (!next) {
                os->print("%s", p_missing);
                return false;
            }
            r_value = next->get();
            e = next;
            return true;
        };
        String value;

        if (arg == "-h" || arg == "--help" || arg == "/?") {
            // Only the flag is set here. The help names the binary, and its path is known to
            // setup_failed() but not to this parser.
            help_requested = true;
            return ERR_HELP;
        }
        if (arg == "--version") {
            os->print("%s\n", Main::get_full_version_text().utf8().get_data());
            // Shares the code of "--help" to stop the start-up, but leaves help_requested false,
            // so setup_failed() prints no help after the version.
            return ERR_HELP;
        }
        if (arg == "-v" || arg == "--verbose") {
            os->set_stdout_verbose(true);
        } else if (arg == "--quiet") {
            r_line.quiet_output = true;
        } else if (arg == "--audio-driver" || arg == "--video-driver") {
            const bool audio = arg == "--audio-driver";
            if (!take_value(value, audio ? "Missing audio driver argument, aborting.\n"
                                         : "Missing video driver argument, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
            // One branch serves both options: the count, the name function and the target variable
            // are all chosen by the same flag. The name must match an OS driver exactly, so a name
            // from the command line is known to be in the list when setup() looks up its index.
            const int count = audio ? os->get_audio_driver_count() : os->get_video_driver_count();
            const auto name_at = audio ? audio_driver_at : video_driver_at;
            bool found = false;
            for (int i = 0; i < count && !found; i++) {
                found = value == name_at(i);
            }
            if (!found) {
                os->print("Unknown %s driver '%s', aborting.\nValid options are %s.\n", audio ? "audio" : "video",
                          value.utf8().get_data(), valid_driver_options(count, name_at).utf8().get_data());
                return ERR_INVALID_PARAMETER;
            }
            (audio ? audio_driver_name : video_driver_name) = value;
        } else if (arg == "--profiling") {
            profiling_requested = true;
        } else if (arg == "-l" || arg == "--language") {
            if (!take_value(forced_locale, "Missing language argument, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
        } else if (arg == "--remote-fs") {
            if (!take_value(r_line.remote_fs_address, "Missing remote filesystem address, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
        } else if (arg == "--remote-fs-password") {
            if (!take_value(r_line.remote_fs_password, "Missing remote filesystem password, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
        } else if (arg == "--render-thread") {
            if (!take_value(value, "Missing render thread mode argument, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
            // The numbers are the same ones the project setting for the thread model uses, and
            // setup() passes 0 to 2 on to the OS. Any other word changes nothing and prints
            // nothing.
            if (value == "safe") {
                r_line.render_thread_mode = 1;
            } else if (value == "unsafe") {
                r_line.render_thread_mode = 0;
            } else if (value == "separate") {
                r_line.render_thread_mode = 2;
            }
        } else if (arg == "--path") {
            if (!take_value(value, "Missing relative or absolute path, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
            // Changing the directory also moves the base for every relative path that comes later,
            // such as a "--main-pack" file. If the change fails, the path goes to the project
            // search unchanged, and an unusable one is reported there.
            if (os->set_cwd(value) != OK) {
                r_line.project_folder = value;
            }
        } else if (arg == "-u" || arg == "--upwards") {
            r_line.search_upwards = true;
        } else if (arg == "-q" || arg == "--quit") {
            quit_after_first_frame = true;
        } else if (arg.ends_with("project.vexel")) {
            // Naming the project file works like "--path" with the file's folder, so the argument
            // is used up here and does not reach start() as a scene to run.
            const String folder = project_file_folder(arg);
            if (os->set_cwd(folder) != OK) {
                r_line.project_folder = folder;
            }
        } else if (arg == "-b" || arg == "--breakpoints") {
            if (!take_value(value, "Missing list of breakpoints, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
            r_line.breakpoint_list = value.split(",");
        } else if (arg == "--frame-delay") {
            if (!take_value(value, "Missing frame delay argument, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
            frame_delay_ms = value.to_int();
        } else if (arg == "--time-scale") {
            if (!take_value(value, "Missing time scale argument, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
            // Written directly to the engine, which setup() has made before it parses. It is the
            // one option here that needs an engine object to exist.
            engine->set_time_scale((float)value.to_double());
        } else if (arg == "--main-pack") {
            if (!take_value(r_line.main_pack_file, "Missing path to main pack file, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
        } else if (arg == "-d" || arg == "--debug") {
            r_line.debugger_kind = "local";
            os->set_stdout_debug(true);
        } else if (arg == "--remote-debug") {
            if (!take_value(r_line.debugger_address, "Missing remote debug host address, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
            r_line.debugger_kind = "remote";
            // Checked here so that a bad address ends the start-up with a message, while a
            // well-formed one that does not answer later only means running without a debugger.
            if (r_line.debugger_address.find(":") == -1) {
                os->print("Invalid debug host address, it should be of the form <host/IP>:<port>.\n");
                return ERR_INVALID_PARAMETER;
            }
        } else if (arg == "--allow_focus_steal_pid") {
            if (!take_value(value, "Missing editor PID argument, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
            focus_steal_pid = value.to_int64();
        } else if (arg == "--disable-render-loop") {
            render_loop_disabled = true;
        } else if (arg == "--fixed-fps") {
            if (!take_value(value, "Missing fixed-fps argument, aborting.\n")) {
                return ERR_INVALID_PARAMETER;
            }
            fixed_fps = value.to_int();
        } else if (arg == "--print-fps") {
            print_fps = true;
        } else if (arg == "--disable-crash-handler") {
            os->disable_crash_handler();
        } else if (arg == "--skip-breakpoints") {
            r_line.breakpoints_skipped = true;
        } else {
            // Arguments not recognised above are kept in order, option values included: "--script
            // tool.gd" leaves both words. setup() stores them in the OS, and start() reads its own
            // options from that list.
            r_line.plain_args.push_back(arg);
        }
    }
    return OK;
}

// Splits "host:port" at the first ":"; p_default_port without one.
void split_address(const String &p_address, bool p_last_colon, int p_default_port, String &r_host, int &r_port) {
    // p_last_colon picks the last colon instead of the first. With the first and a default of
    // 6010, "host:7000" gives "host" and 7000, and "host" alone gives "host" and 6010.
    const int colon = p_last_colon ? p_address.rfind(":") : p_address.find(":");
    if (colon == -1) {
        r_host = p_address;
        r_port = p_default_port;
        return;
    }
    r_host = p_address.substr(0, colon);
    r_port = p_address.substr(colon + 1, p_address.length()).to_int();
}

// Frees the engine-wide singletons of the first phase: performance, input map, time, translations,
// settings and the engine last. The error path and the clean-up both free them so.
void free_core_singletons() {
    // Each object is tested and its pointer cleared, so a second call does nothing. The engine
    // goes last because the others were made after it and were able to use it while they lived.
    if (performance) {
        memdelete(performance);
        performance = nullptr;
    }
    if (input_map) {
        memdelete(input_map);
        input_map = nullptr;
    }
    if (time_object) {
        memdelete(time_object);
        time_object = nullptr;
    }
    if (translation_server) {
        memdelete(translation_server);
        translation_server = nullptr;
    }
    if (project_settings) {
        memdelete(project_settings);
        project_settings = nullptr;
    }
    if (engine) {
        memdelete(engine);
        engine = nullptr;
    }
}

// The error path of the first phase: everything it made, in reverse.
Error setup_failed(Error p_error, const char *p_execpath) {
    OS *os = OS::get_singleton();
    video_driver_name = "";
    audio_driver_name = "";
    tablet_driver_name = "";
    // Done before anything is freed, while the command line's outcome is still at hand. For errors
    // other than "--help" the flag is false and the message has already been printed where the
    // error arose.
    if (help_requested) {
        print_help(p_execpath);
    }
    free_core_singletons();
    if (script_debugger) {
        memdelete(script_debugger);
        script_debugger = nullptr;
    }
    if (packed_data) {
        memdelete(packed_data);
        packed_data = nullptr;
        zip_packed_data = nullptr; // owned by the registry as one of its sources
    }
    if (remote_fs_client) {
        memdelete(remote_fs_client);
        remote_fs_client = nullptr;
    }
    // The type registrations are withdrawn only after the objects above are gone, since those
    // objects are instances of registered core types or use them.
    unregister_png_driver();
    unregister_core_types();
    os->set_cmdline("", List<String>());
    if (message_queue) {
        memdelete(message_queue);
        message_queue = nullptr;
    }
    // Pairs with initialize_core() at the top of setup(). p_error then passes straight through, so
    // a caller can write "return setup_failed(...)" in one step.
    os->finalize_core();
    forced_locale = "";
    return p_error;
}

} // namespace

// -- Start-up, first phase --------------------------------------------------------------------------

Error Main::setup(const char *p_execpath, int p_argc, char *p_argv[]) {
    OS *os = OS::get_singleton();
    // The reset must come before parsing, which writes into the same values. The OS core, the
    // engine object and the core types follow in that order, ahead of the settings and servers
    // that build on them.
    reset_run_state();
    RID_OwnerBase::init_rid();
    os->initialize_core();

    engine = memnew(Engine);
    register_core_types();
    // The image loaders and savers of the core drivers join here with the image subsystem.
    register_png_driver();

    project_settings = memnew(ProjectSettings);
    input_map = memnew(InputMap);
    time_object = memnew(Time);

    // The function asks for the settings singleton on each call rather than keeping a pointer, so
    // file access can still be used while no settings exist; it then gets an empty resource path.
    FileAccess::set_resource_path_func([]() -> String {
        const ProjectSettings *settings = ProjectSettings::get_singleton();
        return settings ? settings->get_resource_path() : String();
    });

    global_def_hinted("network/limits/tcp/connect_timeout_seconds", 30, PROPERTY_HINT_RANGE, "1,1800,1");
    global_def_hinted("network/limits/packet_peer_stream/max_buffer_po2", 16, PROPERTY_HINT_RANGE, "0,64,1,or_greater",
                      true);
    global_def_hinted("network/ssl/certificates", "", PROPERTY_HINT_FILE, "*.crt");

    translation_server = memnew(TranslationServer);
    performance = Performance::create_singleton();
    ClassDB::register_class<Performance>();
    // Makes the object reachable by name from scripts. Its class is registered just before, so the
    // engine never offers an instance of an unregistered class.
    engine->add_singleton(Engine::Singleton("Performance", performance));

    GLOBAL_DEF("debug/settings/crash_handler/message",
               String("Please include this when reporting the bug to the project developer."));
    GLOBAL_DEF("debug/settings/crash_handler/message.editor",
               String("Please include this when reporting the bug on: ") + ENGINE_WEB_ADDRESS + "/issues");

    // Arguments are trimmed and "%20" becomes a space before parsing, so every option sees the
    // cleaned text. "my%20game/level.tscn" is read as "my game/level.tscn".
    List<String> args;
    for (int i = 0; i < p_argc; i++) {
        String arg;
        arg.parse_utf8(p_argv[i]);
        args.push_back(arg.strip_edges().replace("%20", " "));
    }

    video_driver_name = "";
    audio_driver_name = "";
    tablet_driver_name = "";
    // The pack registry must exist before project_settings->setup() below, which may be given a
    // pack file to load. It is made only if nobody else has made one.
    if (!packed_data) {
        packed_data = PackedData::get_singleton() ? nullptr : memnew(PackedData);
    }
    if (packed_data) {
        packed_data->add_pack_source(memnew(PackedSourcePCK));
        zip_packed_data = ZipArchive::get_singleton();
        packed_data->add_pack_source(zip_packed_data);
    }

    CommandLine line;
    const Error parsed = parse_command_line(args, line);
    if (parsed != OK) {
        // From here to the call of setup2(), every failure has to leave through setup_failed(); a
        // plain return would leave the core objects alive.
        return setup_failed(parsed, p_execpath);
    }

    // These settings are defined before the project is loaded, because the remote connection that
    // may use them is itself needed to load the project.
    global_def_hinted("network/remote_fs/page_size", 65536, PROPERTY_HINT_RANGE, "1,65536,1,or_greater");
    global_def_hinted("network/remote_fs/page_read_ahead", 4, PROPERTY_HINT_RANGE, "0,8,1,or_greater");
    global_def_hinted("network/remote_fs/reply_timeout_seconds", 30, PROPERTY_HINT_RANGE, "1,1800,1");

    if (!line.remote_fs_address.empty()) {
        String host;
        int port = 0;
        split_address(line.remote_fs_address, false, 6010, host, port);
        remote_fs_client = memnew(RemoteFileClient);
        if (remote_fs_client->connect(host, port, line.remote_fs_password) != OK) {
            os->printerr("Could not connect to remotefs: %s:%i.\n", host.utf8().get_data(), port);
            return setup_failed(ERR_INVALID_PARAMETER, p_execpath);
        }
        // Redirects resource files to the network client. It has to happen before
        // project_settings->setup(), so that the project file itself is read from the remote side.
        FileAccess::make_default<FileAccessNetwork>(FileAccess::ACCESS_RESOURCES);
    }

    // Values read before this call can only be defaults; project values are available from here
    // on. That is why settings that steer the start-up are read further down.
    if (project_settings->setup(line.project_folder, line.main_pack_file, line.search_upwards) != OK) {
        const String message = "Error: Couldn't load project data at path \"" + line.project_folder +
                               "\". Is the .pck file missing?\nIf you've renamed the executable, the associated .pck "
                               "file should also be renamed to match the executable's name (without the "
                               "extension).\n";
        // Printed and also shown as an alert, since a game started from a desktop often has no
        // terminal in which the text could be seen.
        os->print("%s", message.utf8().get_data());
        os->alert(message);
        return setup_failed(ERR_INVALID_PARAMETER, p_execpath);
    }

    {
        const String data_dir = os->get_user_data_dir();
        // Opening the folder is the test for its existence. A failure to create it is only printed
        // and the start-up goes on, so later code cannot take the user data folder for granted.
        DirAccessRef probe = DirAccess::open(data_dir);
        if (!probe) {
            DirAccessRef creator = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
            if (!creator || creator->make_dir_recursive(data_dir) != OK) {
                ERR_PRINT("Error attempting to create data dir: " + data_dir + ".");
            }
        }
    }

    global_def_hinted("memory/limits/multithreaded_server/rid_pool_prealloc", 60, PROPERTY_HINT_RANGE, "0,500,1");
    global_def_hinted("network/limits/debugger_stdout/max_chars_per_second", 2048, PROPERTY_HINT_RANGE,
                      "0, 4096, 1, or_greater");
    global_def_hinted("network/limits/debugger_stdout/max_messages_per_frame", 10, PROPERTY_HINT_RANGE,
                      "0, 20, 1, or_greater");
    global_def_hinted("network/limits/debugger_stdout/max_errors_per_second", 100, PROPERTY_HINT_RANGE,
                      "0, 200, 1, or_greater");
    global_def_hinted("network/limits/debugger_stdout/max_warnings_per_second", 100, PROPERTY_HINT_RANGE,
                      "0, 200, 1, or_greater");

    // The script debugger. "--remote-debug" (and "--skip-breakpoints" with it) waits for the remote
    // debugger; "-d" debugs on this terminal.
    if (line.debugger_kind == "remote") {
        ScriptDebuggerRemote *remote = memnew(ScriptDebuggerRemote);
        const int colon = line.debugger_address.rfind(":");
        String host = line.debugger_address;
        int port = 6007;
        if (colon != -1) {
            host = line.debugger_address.substr(0, colon);
            port = line.debugger_address.substr(colon + 1, line.debugger_address.length() - colon - 1).to_int();
        }
        const Error connected = remote->connect_to_host(host, port);
        remote->set_breakpoints_skipped(line.breakpoints_skipped);
        // script_debugger is set only for a connection that succeeded, so a non-null pointer means
        // a usable debugger everywhere else in the program.
        if (connected == OK) {
            ScriptDebuggerRemote::resource_usage_hook = VisualServer::_debugger_get_resource_usage;
            remote->set_focus_process_id(focus_steal_pid);
            script_debugger = remote;
        } else {
            memdelete(remote); // the game runs without a debugger
        }
    } else if (line.debugger_kind == "local") {
        script_debugger = memnew(ScriptDebuggerLocal);
        os->initialize_debugging();
    }
    if (script_debugger) {
        for (int i = 0; i < line.breakpoint_list.size(); i++) {
            const String &bp = line.breakpoint_list[i];
            const int colon = bp.rfind(":");
            if (colon == -1) {
                ERR_PRINT("Invalid breakpoint: '" + bp + "', expected file:line format.");
                continue;
            }
            script_debugger->add_breakpoint(bp.substr(colon + 1, bp.length() - colon - 1).to_int(),
                                            bp.substr(0, colon));
        }
    }

    GLOBAL_DEF_RST("application/run/flush_stdout_on_print", false);
    GLOBAL_DEF_RST("application/run/flush_stdout_on_print.debug", true);
    // The plain name and the one with a suffix are separate defaults; the code below reads the
    // setting by its plain name.
    GLOBAL_DEF("logging/file_logging/enable_file_logging", false);
    GLOBAL_DEF("logging/file_logging/enable_file_logging.pc", true);
    GLOBAL_DEF("logging/file_logging/log_path", "user://logs/vexel.log");
    global_def_hinted("logging/file_logging/max_log_files", 5, PROPERTY_HINT_RANGE, "0,20,1,or_greater");
    // Logging to a file needs a file implementation for user data, so a platform without one skips
    // this quietly. MAX keeps at least one log file even if the project asks for 0.
    if (FileAccess::get_create_func(FileAccess::ACCESS_USERDATA) &&
        (bool)GLOBAL_GET("logging/file_logging/enable_file_logging")) {
        const String base_path = GLOBAL_GET("logging/file_logging/log_path");
        const int max_files = GLOBAL_GET("logging/file_logging/max_log_files");
        os->add_logger(memnew(RotatedFileLogger(base_path, MAX(1, max_files))));
    }

    // Any leftover argument is enough to pass, because it may name a scene or a script; start()
    // sorts that out later. Only with no argument and no main scene is there certainly nothing to
    // run.
    if (line.plain_args.empty() && String(GLOBAL_DEF("application/run/main_scene", "")).empty()) {
        const char *message = "Error: Can't run project: no main scene defined in the project.\n";
        os->print("%s", message);
        os->alert(message);
        return setup_failed(ERR_INVALID_PARAMETER, p_execpath);
    }

    if (input_map) {
        input_map->load_from_globals();
    }

    // The option and the setting are joined with "or", so either one can silence the output and
    // neither can turn it back on.
    line.quiet_output = line.quiet_output || (bool)GLOBAL_DEF("application/run/disable_stdout", false);
    if ((bool)GLOBAL_DEF("application/run/disable_stderr", false)) {
        _print_error_enabled = false;
    }
    if (line.quiet_output) {
        _print_line_enabled = false;
    }
    _flush_stdout_on_print = GLOBAL_GET("application/run/flush_stdout_on_print");

    {
        // The OS keeps the arguments nobody recognised, for Main::start and for scripts.
        os->set_cmdline(p_execpath, line.plain_args);
    }

    // Rendering and window settings.
    GLOBAL_DEF("rendering/quality/driver/driver_name", "GLES3");
    ProjectSettings::get_singleton()->set_custom_property_info(
        "rendering/quality/driver/driver_name",
        PropertyInfo(Variant::STRING, "rendering/quality/driver/driver_name", PROPERTY_HINT_ENUM, "GLES2,GLES3"));
    // The command line wins over the project's choice. The name is turned into an index further
    // down, and a name the OS does not list falls back to index 0.
    if (video_driver_name.empty()) {
        video_driver_name = GLOBAL_GET("rendering/quality/driver/driver_name");
    }
    GLOBAL_DEF("rendering/quality/driver/fallback_to_gles2", false);
    GLOBAL_DEF("rendering/2d/options/use_nvidia_rect_flicker_workaround", false);

    // Reads a setting without defining it, unlike GLOBAL_DEF: a project that has no value gets the
    // fallback and the key stays absent.
    const auto project_value = [](const char *p_name, const Variant &p_default) -> Variant {
        return ProjectSettings::get_singleton()->has_setting(p_name) ? GLOBAL_GET(p_name) : p_default;
    };
    window_request.width = 1024;
    window_request.height = 600;
    window_request.resizable = true;
    window_request.width = project_value("display/window/size/width", window_request.width);
    window_request.height = project_value("display/window/size/height", window_request.height);
    // Both test sizes must exist before either is looked at, and each then replaces its side only
    // if it is above 0. A test size of 1280 by 0 changes the width to 1280 and leaves the height
    // alone.
    if (project_settings->has_setting("display/window/size/test_width") &&
        project_settings->has_setting("display/window/size/test_height")) {
        const int test_width = GLOBAL_GET("display/window/size/test_width");
        const int test_height = GLOBAL_GET("display/window/size/test_height");
        if (test_width > 0) {
            window_request.width = test_width;
        }
        if (test_height > 0) {
            window_request.height = test_height;
        }
    }
    window_request.resizable = project_value("display/window/size/resizable", window_request.resizable);
    window_request.borderless_window = project_value("display/window/size/borderless", false);
    window_request.fullscreen = project_value("display/window/size/fullscreen", false);
    window_request.always_on_top = project_value("display/window/size/always_on_top", false);
    os->set_hidpi_allowed(GLOBAL_DEF("display/window/dpi/allow_hidpi", false));
    window_request.use_vsync = GLOBAL_DEF_RST("display/window/vsync/use_vsync", true);
    os->set_use_vsync(window_request.use_vsync);
    window_request.vsync_via_compositor = GLOBAL_DEF("display/window/vsync/vsync_via_compositor", false);
    os->set_vsync_via_compositor(window_request.vsync_via_compositor);
    const String first_tablet_driver = os->get_tablet_driver_count() > 0 ? os->get_tablet_driver_name(0) : String();
    if (tablet_driver_name.empty()) {
        tablet_driver_name = GLOBAL_DEF_RST("display/window/tablet_driver", first_tablet_driver);
    }
    // Only a name from the OS's list is set. A name the list does not hold changes nothing, and an
    // empty one selects the first driver in the test that follows.
    for (int i = 0; i < os->get_tablet_driver_count(); i++) {
        if (tablet_driver_name == os->get_tablet_driver_name(i)) {
            os->set_current_tablet_driver(os->get_tablet_driver_name(i));
            break;
        }
    }
    if (tablet_driver_name.empty() && os->get_tablet_driver_count() > 0) {
        os->set_current_tablet_driver(os->get_tablet_driver_name(0));
    }
    os->set_layered_allowed(GLOBAL_DEF("display/window/per_pixel_transparency/allowed", false));
    window_request.layered = GLOBAL_DEF("display/window/per_pixel_transparency/enabled", false);
    GLOBAL_DEF("rendering/quality/intended_usage/framebuffer_allocation", 2);
    GLOBAL_DEF("rendering/quality/intended_usage/framebuffer_allocation.mobile", 3);
    // A project that has only the second key gets its value copied to the first. This has to come
    // before the GLOBAL_DEF below, which would otherwise yield its default of false.
    if (!project_settings->has_setting("rendering/2d/snapping/use_gpu_pixel_snap") &&
        project_settings->has_setting("rendering/quality/2d/use_pixel_snap")) {
        project_settings->set_setting("rendering/2d/snapping/use_gpu_pixel_snap",
                                      GLOBAL_GET("rendering/quality/2d/use_pixel_snap"));
    }
    engine->set_gpu_pixel_snap(GLOBAL_DEF("rendering/2d/snapping/use_gpu_pixel_snap", false));
    os->set_keep_screen_on(GLOBAL_DEF("display/window/energy_saving/keep_screen_on", true));

    if (line.render_thread_mode == -1) {
        line.render_thread_mode = GLOBAL_DEF("rendering/threads/thread_model", 1);
    }
    // A value outside 0 to 2, which only the project setting can supply, is ignored and the OS
    // keeps the mode it has.
    if (line.render_thread_mode >= 0 && line.render_thread_mode <= 2) {
        os->set_render_thread_mode(line.render_thread_mode);
    }
    GLOBAL_DEF("rendering/threads/thread_safe_bvh", false);

    video_driver_index = 0;
    for (int i = 0; i < os->get_video_driver_count(); i++) {
        if (video_driver_name == os->get_video_driver_name(i)) {
            video_driver_index = i;
            break;
        }
    }
    // The project setting is consulted only when the command line gave no driver. On a platform
    // without audio drivers the default is empty and the index stays 0.
    if (audio_driver_name.empty()) {
        const String first_audio_driver = os->get_audio_driver_count() > 0 ? os->get_audio_driver_name(0) : "";
        audio_driver_name = GLOBAL_DEF_RST("audio/driver", first_audio_driver);
    }
    audio_driver_index = 0;
    for (int i = 0; i < os->get_audio_driver_count(); i++) {
        if (audio_driver_name == os->get_audio_driver_name(i)) {
            audio_driver_index = i;
            break;
        }
    }

    {
        const String orientation = GLOBAL_DEF("display/window/handheld/orientation", "landscape");
        // The position in this list is the number passed to the OS, so the order must not change:
        // "portrait" gives 1 and "sensor" gives 6. An unknown word gives 0, landscape.
        const char *const names[] = {
            "landscape",       "portrait", "reverse_landscape", "reverse_portrait", "sensor_landscape",
            "sensor_portrait", "sensor"};
        int value = 0;
        for (int i = 0; i < 7; i++) {
            if (orientation == names[i]) {
                value = i;
                break;
            }
        }
        os->set_screen_orientation(value);
    }

    // Timing settings.
    engine->set_iterations_per_second(
        global_def_hinted("physics/common/physics_fps", 60, PROPERTY_HINT_RANGE, "1,1000,1"));
    engine->set_physics_jitter_fix(GLOBAL_DEF("physics/common/physics_jitter_fix", 0.5));
    engine->set_target_fps(global_def_hinted("debug/settings/fps/force_fps", 0, PROPERTY_HINT_RANGE, "0,1000,1"));
    GLOBAL_DEF("physics/common/enable_pause_aware_picking", false);
    GLOBAL_DEF("gui/common/drop_mouse_on_gui_input_disabled", false);
    GLOBAL_DEF("debug/settings/stdout/print_fps", false);
    const bool verbose_setting = GLOBAL_DEF("debug/settings/stdout/verbose_stdout", false);
    // The setting can turn verbose output on but not off again after "-v".
    if (!os->is_stdout_verbose()) {
        os->set_stdout_verbose(verbose_setting);
    }
    GLOBAL_DEF("debug/settings/physics_interpolation/enable_warnings", true);
    if (frame_delay_ms == 0) {
        frame_delay_ms =
            global_def_hinted("application/run/frame_delay_msec", 0, PROPERTY_HINT_RANGE, "0,100,1,or_greater");
    }
    os->set_low_processor_usage_mode(GLOBAL_DEF("application/run/low_processor_mode", false));
    os->set_low_processor_usage_mode_sleep_usec(global_def_hinted("application/run/low_processor_mode_sleep_usec", 6900,
                                                                  PROPERTY_HINT_RANGE, "0,33200,1,or_greater"));
    delta_sync_after_draw = GLOBAL_DEF("application/run/delta_sync_after_draw", false);
    os->set_delta_smoothing(GLOBAL_DEF("application/run/delta_smoothing", true));
    GLOBAL_DEF("display/window/ios/hide_home_indicator", true);
    global_def_hinted("input_devices/pointing/ios/touch_delay", 0.15, PROPERTY_HINT_RANGE, "0,1,0.001");
    // A negative delay becomes 0 before the cast, since as an unsigned number it would turn into
    // an enormous wait.
    engine->set_frame_delay(frame_delay_ms > 0 ? (uint32_t)frame_delay_ms : 0);

    if (MessageQueue::get_singleton()) {
        ERR_PRINT("A MessageQueue singleton already exists.");
    } else {
        // The size is fixed when the queue is made, which is why the setting is marked as needing
        // a restart. MAX guards against a project value of 0 or less, which the cast to unsigned
        // would otherwise let through as a bad size.
        const int max_size_kb = global_def_hinted("memory/limits/message_queue/max_size_kb", 4096, PROPERTY_HINT_RANGE,
                                                  "1024,4096,1,or_greater", true);
        message_queue = memnew(MessageQueue((uint32_t)MAX(max_size_kb, 1)));
    }

    return setup2();
}

// -- Start-up, second phase -------------------------------------------------------------------------

Error Main::setup2() {
    OS *os = OS::get_singleton();
    // Goes through the OS rather than the engine's print function, so the switch that "--quiet"
    // sets in setup() is not what decides here.
    os->print("%s\n", get_banner_text().utf8().get_data());

    if (print_fps || (bool)GLOBAL_GET("debug/settings/stdout/print_fps")) {
        if (os->is_vsync_enabled()) {
            os->print("Requested V-Sync mode: Enabled - FPS will likely be capped to the monitor refresh rate.\n");
        } else {
            os->print("Requested V-Sync mode: Disabled\n");
        }
    }

    if (os->get_environment("USER") == "root" && !os->has_environment("VEXEL_SILENCE_ROOT_WARNING")) {
        WARN_PRINT("Started the engine as `root`/superuser. This is a security risk, and subsystems like audio may "
                   "not work correctly.\nSet the environment variable `VEXEL_SILENCE_ROOT_WARNING` to 1 to silence "
                   "this warning.");
    }

    // Uses the window request and the driver indices that setup() worked out. The visual server is
    // used only after this call, so anything that talks to it has to stay below.
    const Error err = os->initialize(window_request, video_driver_index, audio_driver_index);
    if (err != OK) {
        return err;
    }
    os->print(" \n");

    audio_server = memnew(AudioServer);
    audio_server->init();
    arvr_server = memnew(ARVRServer);

    VisualServer::get_singleton()->set_render_loop_enabled(!render_loop_disabled);

    // Core and server types are registered before scene types, and module types come last, so each
    // layer finds the ones below it in place. cleanup() begins with the modules and ends with the
    // servers.
    register_core_singletons();
    register_server_types();

    VisualServer *vs = VisualServer::get_singleton();
    vs->set_default_clear_color(GLOBAL_DEF("rendering/environment/default_clear_color", Color(0.3, 0.3, 0.3)));

    {
        const bool show_image = GLOBAL_DEF("application/boot_splash/show_image", true);
        const String boot_image_path = String(GLOBAL_DEF("application/boot_splash/image", String())).strip_edges();
        const bool boot_image_scale = GLOBAL_DEF("application/boot_splash/fullsize", true);
        const bool boot_image_filter = GLOBAL_DEF("application/boot_splash/use_filter", true);
        project_settings->set_custom_property_info(
            "application/boot_splash/image",
            PropertyInfo(Variant::STRING, "application/boot_splash/image", PROPERTY_HINT_FILE, "*.png"));
        const Color boot_bg_color = GLOBAL_DEF("application/boot_splash/bg_color", Color(0.14, 0.14, 0.14));
        Error splash_error = OK;
        // The error is returned apart from the image so that a broken path can be reported.
        // Whatever the reason for having no valid image, the built-in one is shown instead.
        const Ref<Image> boot_splash = load_project_boot_splash(show_image, boot_image_path, &splash_error);
        if (splash_error != OK) {
            ERR_PRINT("Non-existing or invalid boot splash at '" + boot_image_path + "'. Loading default splash.");
        }
        if (boot_splash.is_valid()) {
            // Notes the moment the project's own picture goes up. The built-in splash sets no such
            // time.
            os->set_splash_tick_msec(os->get_ticks_msec());
            vs->set_boot_image(boot_splash, boot_bg_color, boot_image_scale, boot_image_filter);
        } else {
            // The background colour of the splash is borrowed as the clear colour for the built-in
            // picture; the project's clear colour is put back right after this block.
            vs->set_default_clear_color(boot_bg_color);
            vs->set_boot_image(builtin_boot_splash(), boot_bg_color, false, true);
        }
    }
    vs->set_default_clear_color(GLOBAL_GET("rendering/environment/default_clear_color"));

    global_def_hinted("application/config/icon", String(), PROPERTY_HINT_FILE, "*.png,*.webp,*.svg");
    global_def_hinted("application/config/macos_native_icon", String(), PROPERTY_HINT_FILE, "*.icns");
    global_def_hinted("application/config/windows_native_icon", String(), PROPERTY_HINT_FILE, "*.ico");

    // The input settings apply only when the input object is an InputDefault. With any other,
    // agile_event_flushing keeps its reset value of false.
    if (InputDefault *id = Object::cast_to<InputDefault>(Input::get_singleton())) {
        agile_event_flushing = GLOBAL_DEF("input_devices/buffering/agile_event_flushing", false);
        // Touch events are made from the mouse only on devices without a touchscreen, where no
        // real ones would compete with them.
        if ((bool)GLOBAL_DEF("input_devices/pointing/emulate_touch_from_mouse", false) &&
            !os->has_touchscreen_ui_hint()) {
            id->set_emulate_touch_from_mouse(true);
        }
        id->set_emulate_mouse_from_touch(GLOBAL_DEF("input_devices/pointing/emulate_mouse_from_touch", true));
    }

    {
        const String locale_test = String(GLOBAL_DEF("locale/test", "")).strip_edges();
        // The test locale of the project stands in for the system's, and a locale from the command
        // line is set after both and so wins. All of this must precede load_translations(), which
        // loads for the locale then current.
        translation_server->set_locale(locale_test.empty() ? os->get_locale() : locale_test);
        translation_server->set_fallback_locale(GLOBAL_DEF("locale/fallback", "en"));
        if (!forced_locale.empty()) {
            translation_server->set_locale(forced_locale);
        }
        // The lists of the locale now current: the general one, the first two letters', the whole code's.
        translation_server->load_translations();
    }
    ResourceLoader::load_locale_remaps();
    ResourceLoader::load_path_remaps();

    register_scene_types();
    register_java_api();
    register_javascript_api();
    register_module_types();

    global_def_hinted("display/mouse_cursor/custom_image", String(), PROPERTY_HINT_FILE, "*.png,*.webp");
    GLOBAL_DEF("display/mouse_cursor/custom_image_hotspot", Vector2());
    GLOBAL_DEF("display/mouse_cursor/tooltip_position_offset", Point2(10, 10));
    {
        // The cursor is loaded only here because loading a texture needs the scene and module
        // types registered above. A resource that is missing or is not a texture leaves the
        // ordinary cursor in place.
        const String cursor_path = GLOBAL_GET("display/mouse_cursor/custom_image");
        InputDefault *id = Object::cast_to<InputDefault>(Input::get_singleton());
        if (!cursor_path.empty() && id) {
            const Ref<Resource> cursor = ResourceLoader::load(cursor_path);
            if (cursor.is_valid() && cursor->is_class("Texture")) {
                id->set_custom_mouse_cursor(cursor, Input::CURSOR_ARROW,
                                            GLOBAL_GET("display/mouse_cursor/custom_image_hotspot"));
            }
        }
    }

    camera_server = memnew(CameraServer);

    // The physics servers must exist before register_server_singletons() below, which publishes
    // the servers.
    initialize_physics();

    if (navigation_server != nullptr) {
        ERR_PRINT("Condition \"navigation_server != nullptr\" is true.");
    } else {
        navigation_server = NavigationServer::create();
        navigation_2d_server = memnew(Navigation2DServer);
    }

    register_server_singletons();

    // Old entries are dropped first, so a second setup in the same process does not keep classes
    // of an earlier project.
    ScriptRegistry::clear_global_classes();
    if (project_settings->has_setting("_global_script_classes")) {
        const Array script_classes = project_settings->get_setting("_global_script_classes");
        for (int i = 0; i < script_classes.size(); i++) {
            Dictionary c = script_classes[i];
            // An entry that lacks one of the four keys is skipped without a message, and the rest
            // of the list is still read.
            if (!c.has("class") || !c.has("language") || !c.has("path") || !c.has("base")) {
                continue;
            }
            const StringName class_name = c["class"];
            const StringName base = c["base"];
            // Catches two loops: a class that names itself as base, and a class whose script base
            // already has this class as its native base. Such an entry is reported and left out,
            // so later walks up the chain of bases can end.
            if (class_name == base || (ScriptRegistry::is_global_class(base) &&
                                       ScriptRegistry::get_global_class_native_base(base) == class_name)) {
                ERR_PRINT("Cyclic inheritance in script class.");
                continue;
            }
            ScriptRegistry::add_global_class(class_name, base, c["language"], c["path"]);
        }
    }

    // The languages start after the global classes are known, so they can look those up during
    // their own init.
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        ScriptRegistry::get_language(i)->init();
    }

    audio_server->load_default_bus_layout();

    // Profiling needs a debugger to report to; without one the option has no effect. cleanup()
    // tests the same two conditions before it ends the profiling.
    if (profiling_requested && script_debugger) {
        script_debugger->begin_profiling();
    }

    vs_callback_queue = memnew(VisualServerCallbacks);
    vs->callback_queue_attach(vs_callback_queue);

    // Every layer has registered its classes: from here on the class table is only read.
    ClassDB::seal();

    _start_success = true;
    // Classes registered from here on (by scripts' native parts, say) are not the engine's own.
    ClassDB::set_registration_api(ClassDB::CLASS_API_LATE);

    if (os->is_stdout_verbose()) {
        // This build computes no API hash.
        os->print("CORE API HASH: 0\n");
        os->print("EDITOR API HASH: 0\n");
    }
    return OK;
}

// -- Physics servers --------------------------------------------------------------------------------

void Main::initialize_physics() {
    GLOBAL_DEF("physics/3d/vexel_physics/use_bvh", true);
    global_def_hinted("physics/3d/vexel_physics/bvh_collision_margin", 0.1, PROPERTY_HINT_RANGE, "0.0,2.0,0.01");

    // The project names the server. If that name yields nothing the default one is tried, and
    // ERR_FAIL_COND leaves the method when that fails too. The 3D server comes first, then the 2D
    // one in the same way.
    physics_server = PhysicsServerManager::new_server(GLOBAL_GET(PhysicsServerManager::setting_property_name));
    if (!physics_server) {
        physics_server = PhysicsServerManager::new_default_server();
    }
    ERR_FAIL_COND(!physics_server);
    physics_server->init();

    physics_2d_server = Physics2DServerManager::new_server(GLOBAL_GET(Physics2DServerManager::setting_property_name));
    if (!physics_2d_server) {
        physics_2d_server = Physics2DServerManager::new_default_server();
    }
    ERR_FAIL_COND(!physics_2d_server);
    physics_2d_server->init();
}

// Each server gets finish() before it is deleted, mirroring the init() after its creation. The
// null tests make the method harmless when a server was never made.
void Main::finalize_physics() {
    if (physics_server) {
        physics_server->finish();
        memdelete(physics_server);
        physics_server = nullptr;
    }
    if (physics_2d_server) {
        physics_2d_server->finish();
        memdelete(physics_2d_server);
        physics_2d_server = nullptr;
    }
}

// -- Main start -------------------------------------------------------------------------------------

namespace {

// Decided by the ending alone, without opening the file. start() uses it to tell a scene to run
// from any other first argument.
bool is_scene_path(const String &p_path) {
    return p_path.ends_with(".scn") || p_path.ends_with(".tscn") || p_path.ends_with(".escn") ||
           p_path.ends_with(".res") || p_path.ends_with(".tres");
}

// The tree's and the root viewport's settings. The viewport's render settings go through its bound
// methods: the headless root viewport keeps only those it has.
void apply_tree_settings(SceneTree *p_tree) {
    // Called by start() after the autoloads have been added and before the main scene is loaded,
    // so the scene enters a tree whose stretch and viewport settings are already in place.
    const String stretch_mode = GLOBAL_DEF("display/window/stretch/mode", "disabled");
    const String stretch_aspect = GLOBAL_DEF("display/window/stretch/aspect", "ignore");
    const int stretch_height = (int)(double)GLOBAL_DEF("display/window/size/height", 0);
    const int stretch_width = (int)(double)GLOBAL_DEF("display/window/size/width", 0);
    const double stretch_shrink = GLOBAL_DEF("display/window/stretch/shrink", 1.0);

    SceneTree::StretchMode mode = SceneTree::STRETCH_MODE_DISABLED;
    if (stretch_mode == "2d") {
        mode = SceneTree::STRETCH_MODE_2D;
    } else if (stretch_mode == "viewport") {
        mode = SceneTree::STRETCH_MODE_VIEWPORT;
    }
    SceneTree::StretchAspect aspect = SceneTree::STRETCH_ASPECT_IGNORE;
    const struct {
        const char *name;
        SceneTree::StretchAspect aspect;
    } aspects[] = {{"keep", SceneTree::STRETCH_ASPECT_KEEP},
                   {"keep_width", SceneTree::STRETCH_ASPECT_KEEP_WIDTH},
                   {"keep_height", SceneTree::STRETCH_ASPECT_KEEP_HEIGHT},
                   {"expand", SceneTree::STRETCH_ASPECT_EXPAND}};
    // A word that is not in the table, "ignore" among them, leaves the aspect at the ignore value
    // set above. The mode is handled the same way, with disabled as its fallback.
    for (const auto &entry : aspects) {
        if (stretch_aspect == entry.name) {
            aspect = entry.aspect;
        }
    }
    p_tree->set_screen_stretch(mode, aspect, Size2(stretch_width, stretch_height), stretch_shrink);
    p_tree->set_auto_accept_quit(GLOBAL_DEF("application/config/auto_accept_quit", true));
    p_tree->set_quit_on_go_back(GLOBAL_DEF("application/config/quit_on_go_back", true));

    OS *os = OS::get_singleton();
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    const String app_name =
        settings->has_setting("application/config/name") ? String(GLOBAL_GET("application/config/name")) : String();
    os->set_window_title(app_name);
    os->set_min_window_size(Size2(64, 64));

    // A missing setting gives 0 here and is not defined, so these values reach the viewport even
    // when the project is silent about them.
    const auto setting_int = [settings](const char *p_name) -> int {
        return settings->has_setting(p_name) ? (int)GLOBAL_GET(p_name) : 0;
    };
    if (Viewport *root = p_tree->get_root()) {
        root->call("set_shadow_atlas_size", setting_int("rendering/quality/shadow_atlas/size"));
        for (int i = 0; i < 4; i++) {
            // Builds "rendering/quality/shadow_atlas/quadrant_0_subdiv" up to number 3, one key
            // for each of the four quadrants of the atlas.
            const String key = "rendering/quality/shadow_atlas/quadrant_" + itos(i) + "_subdiv";
            root->call("set_shadow_atlas_quadrant_subdiv", i, setting_int(key.utf8().get_data()));
        }
        root->call("set_usage", setting_int("rendering/quality/intended_usage/framebuffer_allocation"));
        root->call("set_snap_controls_to_pixels", GLOBAL_DEF("gui/common/snap_controls_to_pixels", true));
    }
    p_tree->set_use_font_oversampling(GLOBAL_DEF("rendering/quality/dynamic_fonts/use_oversampling", true));
}

// The "autoload/<name>" settings as nodes under the tree's root: every node is made first, then all
// are added in settings order. A value beginning with "*" also becomes a global of every language.
void add_autoloads(SceneTree *p_tree) {
    List<PropertyInfo> props;
    ProjectSettings::get_singleton()->get_property_list(&props);

    // Every global autoload ("*" path) is known to the languages before any autoload is made, so
    // scripts of one autoload may name another.
    for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
        const String name = e->get().name;
        if (!name.begins_with("autoload/") || !String(GLOBAL_GET(name)).begins_with("*")) {
            continue;
        }
        for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
            ScriptRegistry::get_language(i)->add_global_constant(name.get_slicec('/', 1), Variant());
        }
    }

    List<Node *> nodes;
    for (const List<PropertyInfo>::Element *e = props.front(); e; e = e->next()) {
        const String name = e->get().name;
        if (!name.begins_with("autoload/")) {
            continue;
        }
        const String autoload_name = name.get_slicec('/', 1);
        String path = GLOBAL_GET(name);
        const bool global = path.begins_with("*");
        if (global) {
            path = path.substr(1, path.length());
        }
        const Ref<Resource> res = ResourceLoader::load(path);
        // ERR_CONTINUE_MSG prints and goes on to the next setting, so one broken autoload does not
        // stop the others. A global one that fails keeps its placeholder.
        ERR_CONTINUE_MSG(res.is_null(), "Can't autoload: " + path);
        Node *n = nullptr;
        if (res->is_class("PackedScene")) {
            Object *made = res->call("instance");
            n = Object::cast_to<Node>(made);
        } else if (Script *script_res = Object::cast_to<Script>(res.ptr())) {
            // A script is not a node itself: an object of its native base type is made and the
            // script attached to it. The type test comes first, which is what allows set_script()
            // to be called on the cast result without another check.
            const StringName ibt = script_res->get_instance_base_type();
            const bool valid_type = ClassDB::is_parent_class(ibt, "Node");
            ERR_CONTINUE_MSG(!valid_type, "Script does not inherit from Node: " + path);
            Object *obj = ClassDB::instance(ibt);
            ERR_CONTINUE_MSG(obj == nullptr,
                             "Cannot instance script for autoload, expected 'Node' inheritance, got: " + String(ibt));
            n = Object::cast_to<Node>(obj);
            n->set_script(Variant(res.ptr()));
        }
        ERR_CONTINUE_MSG(!n, "Path in autoload not a node or script: " + path);
        n->set_name(autoload_name);
        nodes.push_back(n);
        if (global) {
            for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
                ScriptRegistry::get_language(i)->add_global_constant(autoload_name, n);
            }
        }
    }

    Viewport *root = p_tree->get_root();
    // By now all global autoloads are set in the languages, so code that runs as the first node
    // enters the tree can already reach the nodes that come later in the list.
    for (List<Node *>::Element *e = nodes.front(); e; e = e->next()) {
        root->add_child(e->get());
    }
}

// The game path given on the command line or by the settings, as a project path.
String localize_game_path(const String &p_game_path) {
    String local_game_path = p_game_path.replace("\\", "/");
    // Absolute means a leading "/" or a colon as second character, as in "C:/game/a.tscn".
    // Backslashes were replaced above, so only one kind of separator has to be tested.
    const bool absolute = local_game_path.length() > 0 &&
                          (local_game_path[0] == '/' || (local_game_path.length() > 1 && local_game_path[1] == ':'));
    if (!local_game_path.begins_with("res://") && !absolute) {
        if (ProjectSettings::get_singleton()->is_using_pack()) {
            local_game_path = "res://" + local_game_path;
        } else {
            const int sep = local_game_path.rfind("/");
            if (sep == -1) {
                DirAccessRef da = DirAccess::create(DirAccess::ACCESS_FILESYSTEM);
                if (da) {
                    local_game_path = da->get_current_dir().plus_file(local_game_path);
                }
            } else {
                // Opening the folder and asking for its current directory makes the path absolute,
                // which localize_path() below can compare with the project folder. If the folder
                // cannot be opened, the path goes on as it is and loading it decides.
                DirAccessRef da = DirAccess::open(local_game_path.substr(0, sep));
                if (da) {
                    local_game_path =
                        da->get_current_dir().plus_file(local_game_path.substr(sep + 1, local_game_path.length()));
                }
            }
        }
    }
    return ProjectSettings::get_singleton()->localize_path(local_game_path);
}

} // namespace

// Reads the arguments that setup() left over, builds the main loop from a script, a global class
// or a class name, and fills a scene tree with autoloads and the main scene. Returns true only
// after the loop has been given to the OS. With "--check-only" it returns false on purpose and
// leaves the result in the exit code: 0 for a script that can be instanced, 1 otherwise.
bool Main::start() {
    ERR_FAIL_COND_V(!_start_success, false);
    OS *os = OS::get_singleton();

    step_timer.init(os->get_ticks_usec());

    String positional_arg;
    String game_path;
    String script;
    String test;
    bool check_only = false;

    const List<String> args = os->get_cmdline_args();
    for (const List<String>::Element *e = args.front(); e; e = e->next()) {
        const String &arg = e->get();
        if (arg == "--check-only") {
            check_only = true;
        } else if (!arg.empty() && arg[0] != '-' && positional_arg.empty()) {
            positional_arg = arg;
            if (is_scene_path(arg)) {
                game_path = arg;
            }
        } else if (e->next()) {
            if (arg == "-s" || arg == "--script") {
                script = e->next()->get();
                e = e->next();
            } else if (arg == "--test") {
                test = e->next()->get();
                e = e->next();
            }
        }
        // "--doctool" as the last argument is accepted and does nothing in this build.
    }

    // The project's main scene is used only when the command line named neither a script nor a
    // scene; "--script" therefore runs without it.
    if (script.empty() && game_path.empty()) {
        const String main_scene = GLOBAL_DEF("application/run/main_scene", "");
        if (!main_scene.empty()) {
            game_path = main_scene;
        }
    }

    String main_loop_type = GLOBAL_DEF("application/run/main_loop_type", "SceneTree");
    MainLoop *main_loop = nullptr;

    if (test.empty()) {
        if (!script.empty()) {
            const Ref<Script> script_res = ResourceLoader::load(script);
            ERR_FAIL_COND_V_MSG(script_res.is_null(), false, "Can't load script: " + script);
            if (check_only) {
                // The language's own test of the parsed script: one that cannot be instanced failed it.
                os->set_exit_code(script_res->can_instance() ? 0 : 1);
                return false;
            }
            if (!script_res->can_instance()) {
                return false;
            }
            const StringName instance_type = script_res->get_instance_base_type();
            // The script itself cannot be a main loop: an object of its native base type is made
            // and the script attached with set_init_script(). An object of the wrong kind is
            // deleted here, because nothing else owns it.
            Object *obj = ClassDB::instance(instance_type);
            MainLoop *script_loop = Object::cast_to<MainLoop>(obj);
            if (!script_loop) {
                if (obj) {
                    memdelete(obj);
                }
                ERR_FAIL_V_MSG(false, vformat("Can't load the script \"%s\" as it doesn't inherit from SceneTree or "
                                              "MainLoop.",
                                              script));
            }
            script_loop->set_init_script(script_res);
            main_loop = script_loop;
        } else if (!ClassDB::class_exists(main_loop_type) && ScriptRegistry::is_global_class(main_loop_type)) {
            const Ref<Script> script_res =
                ResourceLoader::load(ScriptRegistry::get_global_class_path(main_loop_type), "Script", true);
            const StringName native_base = ScriptRegistry::get_global_class_native_base(main_loop_type);
            Object *obj = ClassDB::instance(native_base);
            main_loop = Object::cast_to<MainLoop>(obj);
            if (!main_loop) {
                if (obj) {
                    memdelete(obj);
                }
                os->alert("Error: Invalid MainLoop script base type: " + String(native_base));
                ERR_FAIL_V_MSG(
                    false, vformat("The global class %s does not inherit from SceneTree or MainLoop.", main_loop_type));
            }
            if (main_loop->get_init_script() != script_res) {
                main_loop->set_init_script(script_res);
            }
        }
    }

    // Reached when no script supplied a loop, and also when "--test" was given. The name is then
    // instanced as an engine class, and an empty setting counts as SceneTree.
    if (!main_loop) {
        if (main_loop_type.empty()) {
            main_loop_type = "SceneTree";
        }
        if (!ClassDB::class_exists(main_loop_type)) {
            os->alert("Error: MainLoop type doesn't exist: " + main_loop_type);
            return false;
        }
        Object *ml = ClassDB::instance(main_loop_type);
        ERR_FAIL_COND_V_MSG(!ml, false, "Can't instance MainLoop type.");
        main_loop = Object::cast_to<MainLoop>(ml);
        if (!main_loop) {
            memdelete(ml);
            ERR_FAIL_V_MSG(false, "Invalid MainLoop type.");
        }
    }

    // Everything in this block needs a scene tree. A main loop of another kind gets no autoloads,
    // no stretch settings and no main scene, and goes straight to the OS.
    if (SceneTree *tree = Object::cast_to<SceneTree>(main_loop)) {
        if (script_debugger && script_debugger->is_remote_debugger()) {
            static_cast<ScriptDebuggerRemote *>(script_debugger)->attach_scene_tree(tree);
        }
        ResourceLoader::install_script_loaders();
        ResourceSaver::install_script_savers();
        // Autoloads are made only when there is something to run, and before the main scene is
        // loaded, so its scripts can name them.
        if (!game_path.empty() || !script.empty()) {
            add_autoloads(tree);
        }
        apply_tree_settings(tree);
        // The TLS layer reads its certificates from here once it exists.
        GLOBAL_DEF("network/ssl/certificates", "");

        if (!game_path.empty()) {
            const String local_game_path = localize_game_path(game_path);
            Node *scene = nullptr;
            const Ref<Resource> res = ResourceLoader::load(local_game_path);
            if (res.is_valid() && res->is_class("PackedScene")) {
                Object *made = res->call("instance");
                scene = Object::cast_to<Node>(made);
            }
            if (!scene) {
                // The OS has not been given the loop yet, so it must be deleted here on failure;
                // after set_main_loop() this would be the OS's to free.
                memdelete(main_loop);
                ERR_FAIL_V_MSG(false, "Failed loading scene: " + local_game_path);
            }
            // A current scene must be a child of the root; the tree is not started yet, so the
            // scene's own ready handling (at init) already sees it as the current scene.
            tree->get_root()->add_child(scene);
            tree->set_current_scene(scene);
            // The project icon loads once images do; the headless OS shows none anyway.
            GLOBAL_DEF("application/config/icon", String());
        }
    }

    // Last on purpose: until this line an error can leave the method without the OS holding a loop
    // that is unfinished.
    os->set_main_loop(main_loop);
    return true;
}

// -- Frame iteration --------------------------------------------------------------------------------

bool Main::is_iterating() {
    // A depth rather than a flag, so that a frame run from inside another one does not make this
    // false while the outer frame is still going.
    return frame_depth > 0;
}

void Main::force_redraw() {
    redraw_forced = true;
}

// Runs one frame: time keeping, zero or more physics steps, one idle step, drawing, then
// languages, audio, debugger and statistics. The deferred message queue is flushed between these
// parts, so calls queued in one part are done before the next relies on them. It needs a
// successful setup(), and step_timer primed by start().
bool Main::iteration() {
    OS *os = OS::get_singleton();
    frame_depth++;

    const uint64_t raw_ticks = os->get_ticks_usec();
    uint64_t ticks = raw_ticks;
    // Frame time is measured from the end of the last draw if that lies at most 100000
    // microseconds back. A draw that ended at 5000000 and a frame starting at 5004000 give ticks
    // of 5000000; after a gap of 250000 the real time is used and the mark moved up to it.
    if (delta_sync_after_draw && raw_ticks - post_draw_ticks <= 100000) {
        ticks = post_draw_ticks;
    } else {
        post_draw_ticks = raw_ticks;
    }

    engine->set_frame_ticks(ticks);
    step_timer.set_current_time(ticks);
    step_timer.set_fixed_fps(effective_fixed_fps());
    const uint64_t elapsed = ticks - previous_ticks;

    const int physics_fps = engine->get_iterations_per_second();
    const float frame_slice = (float)(1.0 / physics_fps);
    const float time_scale = engine->get_time_scale();

    // Delta smoothing is asked for only with vsync on, since only then do frames follow the steady
    // beat of the display.
    const PhysicsStepTimer::Result advance =
        step_timer.advance(frame_slice, physics_fps, engine->get_physics_jitter_fix(),
                           os->is_delta_smoothing_enabled() && os->is_vsync_enabled());
    double idle_step = advance.idle_step;
    // Taken before the cap below shortens idle_step, so the renderer receives the uncut step while
    // the main loop's idle call receives the shortened one.
    const double draw_step = idle_step * time_scale;
    engine->set_frame_step(advance.idle_step);
    engine->set_physics_interpolation_fraction(advance.interpolation_fraction);

    elapsed_usec += (uint32_t)elapsed;
    previous_ticks = ticks;

    int steps = advance.physics_steps;
    static const int max_physics_steps = 8;
    // Keeps a slow frame from demanding ever more physics in the next. At 60 steps a second a
    // frame due 12 runs 8, and the 4 dropped ones, about 0.067 seconds, also leave the idle step
    // so both clocks stay together. A fixed rate is exempt, as it must not lose steps.
    if (effective_fixed_fps() == -1 && steps > max_physics_steps) {
        idle_step -= (float)(steps - max_physics_steps) * frame_slice;
        steps = max_physics_steps;
    }

    MainLoop *main_loop = os->get_main_loop();
    bool exit = false;
    uint64_t physics_time = 0;
    Input *input = Input::get_singleton();
    // Events wait in the handler's list while it buffers them or accumulates them (accumulation is
    // on by default): flush them every frame, or a parsed event would never be processed.
    const bool buffered_input =
        input && (input->is_using_input_buffering() || input->is_using_accumulated_input());
    // The count may be 0 on a fast display, and the frame then goes straight to its idle part.
    for (int iters = 0; iters < steps; iters++) {
        if (buffered_input && agile_event_flushing) {
            input->flush_buffered_events();
        }
        engine->_set_in_physics_frame(true);
        const uint64_t step_start = os->get_ticks_usec();
        // The time scale stretches each step, not the number of steps: at 60 a second and a scale
        // of 2, every step covers about 0.033 seconds.
        const float physics_step = frame_slice * time_scale;

        // Query results of the last simulation are delivered before the main loop's step, so game
        // code sees settled states. The 2D server is bracketed by begin_frame_sync() and
        // end_frame_sync() around the game's part of the step.
        PhysicsServer::get_singleton()->flush_pending_queries();
        Physics2DServer::get_singleton()->begin_frame_sync();
        Physics2DServer::get_singleton()->flush_pending_queries();

        // A true result ends the physics loop at once, but the frame still does its idle step and
        // drawing. The in-physics flag is cleared by hand because the break skips the line at the
        // bottom that does it.
        if (main_loop && main_loop->iteration(physics_step)) {
            exit = true;
            engine->_set_in_physics_frame(false);
            break;
        }

        if (NavigationServer::get_singleton()) {
            NavigationServer::get_singleton()->process(physics_step);
        }
        // Carries out deferred calls from the game's step before the simulation runs; the flush
        // after simulate() does the same for those the simulation caused.
        message_queue->flush();

        PhysicsServer::get_singleton()->simulate(physics_step);
        Physics2DServer::get_singleton()->end_frame_sync();
        Physics2DServer::get_singleton()->simulate(physics_step);

        message_queue->flush();
        if (main_loop) {
            main_loop->iteration_end();
        }

        const uint64_t step_time = os->get_ticks_usec() - step_start;
        // The slowest step of this frame goes to the profiler below, while physics_time_max keeps
        // the slowest one of the whole reporting period.
        physics_time = MAX(physics_time, step_time);
        physics_time_max = MAX(physics_time_max, step_time);
        engine->_advance_physics_frames();
        engine->_set_in_physics_frame(false);
    }

    if (buffered_input && agile_event_flushing) {
        input->flush_buffered_events();
    }

    const uint64_t idle_start = os->get_ticks_usec();
    if (main_loop && main_loop->idle((float)(idle_step * time_scale))) {
        exit = true;
    }

    VisualServer *vs = VisualServer::get_singleton();
    if (vs_callback_queue) {
        // Runs before sync(), after the idle step, so callbacks queued for the visual server are
        // done before it takes over the frame's changes.
        vs_callback_queue->flush();
    }
    message_queue->flush();
    // Called even when nothing will be drawn, because it stands outside the drawing test below.
    vs->sync();

    if (os->can_draw() && vs->is_render_loop_enabled()) {
        // In low processor mode a frame is drawn only if something changed, and the pending mark
        // from before decides which priority of change is asked about. A forced redraw skips this
        // test and takes the other branch.
        if (!redraw_forced && os->is_in_low_processor_usage_mode()) {
            const bool pending = vs->has_changed(os->is_update_pending() ? VisualServer::CHANGED_PRIORITY_ANY
                                                                         : VisualServer::CHANGED_PRIORITY_HIGH);
            os->set_update_pending(pending);
            if (pending) {
                vs->draw(true, draw_step);
                engine->increment_frames_drawn();
            }
        } else {
            vs->draw(true, draw_step);
            engine->increment_frames_drawn();
            redraw_forced = false;
        }
    }
    if (delta_sync_after_draw) {
        // Set whether or not a picture was drawn, so the next frame always has a recent mark to
        // measure from.
        post_draw_ticks = os->get_ticks_usec();
    }

    const uint64_t now = os->get_ticks_usec();
    idle_time_max = MAX(idle_time_max, now - idle_start);

    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        ScriptRegistry::get_language(i)->frame();
    }
    AudioServer::get_singleton()->run_update_callbacks();

    if (script_debugger) {
        if (script_debugger->is_profiler_active()) {
            // The frame time uses raw_ticks, the real start, because ticks may have been moved
            // back to the last draw. Microseconds are divided down to seconds.
            script_debugger->set_profiler_frame_times(float(double(now - raw_ticks) / 1000000.0),
                                                      float(double(now - idle_start) / 1000000.0),
                                                      float(double(physics_time) / 1000000.0), frame_slice);
        }
        script_debugger->poll_frame();
    }

    frame_count++;
    engine->_advance_idle_frames();

    // Runs about once a second of frame time. With 60 frames counted it reports 60 and 1000 / 60,
    // which is 16.67 milliseconds per frame.
    if (elapsed_usec > 1000000) {
        if (fps_reports_to_skip == 0) {
            if (print_fps || (bool)GLOBAL_GET("debug/settings/stdout/print_fps")) {
                char mspf[32];
                snprintf(mspf, sizeof(mspf), "%.2f", 1000.0 / frame_count);
                os->print("Project FPS: %d (%s mspf)\n", frame_count, mspf);
            }
        } else {
            fps_reports_to_skip--;
        }
        engine->set_frames_per_second((float)frame_count);
        performance->set_process_time((float)((double)idle_time_max / 1000000.0));
        performance->set_physics_process_time((float)((double)physics_time_max / 1000000.0));
        idle_time_max = 0;
        physics_time_max = 0;
        // Keeps the part beyond the full second: 1012000 leaves 12000 for the next period. After a
        // very long frame the whole seconds are dropped, so only one report follows.
        elapsed_usec %= 1000000;
        frame_count = 0;
    }

    // Must match the increment at the top; no path between the two returns, and a new early return
    // would leave is_iterating() stuck at true. The flush below comes after it, so those events
    // are no longer handled as part of this frame.
    frame_depth--;
    if (buffered_input && !agile_event_flushing) {
        input->flush_buffered_events();
    }

    // A fixed rate is for running as fast as the machine allows, so the delay that paces real-time
    // frames is left out.
    if (effective_fixed_fps() != -1) {
        return exit;
    }
    os->add_frame_delay(os->can_draw());
    return exit || quit_after_first_frame;
}

// -- Clean-up ---------------------------------------------------------------------------------------

void Main::cleanup() {
    // Takes things down in an order that lets objects go before the types and servers they use. A
    // second call stops at this check, since the flag is cleared at the end.
    ERR_FAIL_COND(!_start_success);
    OS *os = OS::get_singleton();

    if (script_debugger) {
        script_debugger->poll_frame();
    }
    // Undoes the installation in start() while the languages are still alive, and the queue is
    // flushed next so that no deferred call outlives its target.
    ResourceLoader::uninstall_script_loaders();
    ResourceSaver::uninstall_script_savers();
    message_queue->flush();

    if (script_debugger) {
        if (profiling_requested) {
            script_debugger->end_profiling();
        }
        memdelete(script_debugger);
        script_debugger = nullptr;
    }

    // The main loop holds the nodes and scripts of the game, so it must go before the languages
    // finish and the scene types are withdrawn.
    os->delete_main_loop();

    os->set_cmdline("", List<String>());
    os->set_clipboard("");
    os->set_clipboard_primary("");

    ResourceLoader::drop_locale_remaps();
    ResourceLoader::drop_path_remaps();
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        ScriptRegistry::get_language(i)->finish();
    }
    ScriptRegistry::clear_global_classes();
    // Marks the languages as finished once the loop above is through, so code that runs later in
    // the clean-up can tell that scripts are no longer available.
    ScriptRegistry::set_languages_finished(true);
    VisualServer::get_singleton()->sync();

    if (arvr_server) {
        memdelete(arvr_server);
        arvr_server = nullptr;
    }

    // Modules go first and servers last, against the order in which setup2() registered them, so
    // no layer loses the one it builds on.
    unregister_module_types();
    unregister_java_api();
    unregister_javascript_api();
    unregister_scene_types();
    unregister_server_types();

    if (audio_server) {
        audio_server->finish();
        memdelete(audio_server);
        audio_server = nullptr;
    }
    if (camera_server) {
        memdelete(camera_server);
        camera_server = nullptr;
    }

    // The OS layer closes before the physics and navigation servers are deleted; those were made
    // here and not by the OS, so they are freed here.
    os->finalize();
    finalize_physics();

    if (navigation_server) {
        memdelete(navigation_server);
        navigation_server = nullptr;
    }
    if (navigation_2d_server) {
        memdelete(navigation_2d_server);
        navigation_2d_server = nullptr;
    }

    // Deleting the registry frees its sources as well, so zip_packed_data is only cleared;
    // deleting it too would free it twice.
    if (packed_data) {
        memdelete(packed_data);
        packed_data = nullptr;
        zip_packed_data = nullptr;
    }
    if (remote_fs_client) {
        memdelete(remote_fs_client);
        remote_fs_client = nullptr;
    }

    free_core_singletons();

    // The new process is started after the project settings and the engine object are gone. A
    // failure is only printed, and the request is cleared afterwards so it does not carry over
    // into a later run in this process.
    if (os->is_restart_on_exit_set()) {
        const List<String> restart_args = os->get_restart_on_exit_arguments();
        const String exec = os->get_executable_path();
        const Error started = os->execute(exec, restart_args, false);
        if (started != OK) {
            ERR_PRINT("Could not restart the engine: " + exec);
        }
        os->set_restart_on_exit(false, List<String>());
    }

    // The queue outlives the objects freed above, and this last flush deals with calls queued
    // while they were going away.
    message_queue->flush();
    memdelete(message_queue);
    message_queue = nullptr;

    if (vs_callback_queue) {
        memdelete(vs_callback_queue);
        vs_callback_queue = nullptr;
    }

    // Last come the registrations and the OS core, the counterparts of the first steps in setup().
    unregister_png_driver();
    unregister_core_types();
    os->finalize_core();
    _start_success = false;
}
