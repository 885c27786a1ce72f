/*
 * Supplies the platform-neutral part of the operating system layer: logging, feature queries,
 * sleeping and frame pacing, dates, resource listings and console dialogs. Services the base does
 * not offer, such as starting processes or MIDI input, answer with an error or a report. The
 * constructor publishes the singleton, records the start tick and installs a logger;
 * get_ticks_usec and the printing methods rest on that. The pacing target and the file of a
 * running resource listing are file-level variables, shared by the whole process.
 */
#include "core/os/os.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "core/config/engine.h"
#include "core/error/error_macros.h"
#include "core/io/file_access.h"
#include "core/object/object.h"
#include "core/string/print_string.h"
#include "core/config/project_settings.h"
#include "core/io/resource.h"
#include "core/os/input.h"

OS *OS::singleton = nullptr;
OS::AudioDriverNameCallback OS::_audio_driver_name_callback = nullptr;

// -- Logging ------------------------------------------------------------------------------------------

void OS::print(const char *p_format, ...) {
    va_list argp;
    va_start(argp, p_format);
    _logger->logv(p_format, argp, false);
    va_end(argp);
}

void OS::printerr(const char *p_format, ...) {
    va_list argp;
    va_start(argp, p_format);
    _logger->logv(p_format, argp, true);
    va_end(argp);
}

void OS::print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                     const char *p_rationale, Logger::ErrorType p_type) {
    _logger->log_error(p_function, p_file, p_line, p_code, p_rationale, p_type);
}

void OS::set_logger(CompositeLogger *p_logger) {
    // Takes ownership of p_logger. The old logger is deleted first, so the one already installed
    // must not be passed again.
    if (_logger) {
        memdelete(_logger);
    }
    _logger = p_logger;
}

void OS::add_logger(Logger *p_logger) {
    if (_logger) {
        _logger->add_logger(p_logger);
        return;
    }
    Vector<Logger *> loggers;
    loggers.push_back(p_logger);
    _logger = memnew(CompositeLogger(loggers));
}

// -- Fields -------------------------------------------------------------------------------------------

void OS::set_use_vsync(bool p_enable) {
    _use_vsync = p_enable;
    apply_use_vsync(p_enable);
}

void OS::set_restart_on_exit(bool p_restart, const List<String> &p_restart_arguments) {
    _restart_on_exit = p_restart;
    _restart_commandline = p_restart_arguments;
}

void OS::delay_msec(uint64_t p_msec) const {
    // The largest whole number of milliseconds one delay_usec can sleep.
    const uint64_t max_step_msec = UINT32_MAX / 1000;
    while (p_msec > 0) {
        const uint64_t step = p_msec < max_step_msec ? p_msec : max_step_msec;
        // The cap is 4294967 ms, so step * 1000 is at most 4294967000 and fits 32 bits. A wait of
        // 5000000 ms becomes one sleep of 4294967 ms and one of 705033 ms.
        delay_usec((uint32_t)(step * 1000));
        p_msec -= step;
    }
}

// The first source to say yes ends the search, so the platform check, the server callback and the
// project settings can add a feature but cannot take one away.
bool OS::has_feature(const String &p_feature) {
    if (p_feature == get_name()) {
        return true;
    }
    // This build: a release build, not an editor.
    if (p_feature == "release" || p_feature == "standalone") {
        return true;
    }
    if (sizeof(void *) == 8 && p_feature == "64") {
        return true;
    }
    if (sizeof(void *) == 4 && p_feature == "32") {
        return true;
    }
#if defined(__x86_64__) || defined(_M_X64)
    if (p_feature == "x86_64") {
        return true;
    }
#endif
    if (check_platform_feature(p_feature)) {
        return true;
    }
    if (_has_server_feature_callback && _has_server_feature_callback(p_feature)) {
        return true;
    }
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    return settings && settings->has_custom_feature(p_feature);
}

// -- Start-up -----------------------------------------------------------------------------------------

Error OS::initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver) {
    (void)p_desired, (void)p_video_driver, (void)p_audio_driver;
    return ERR_UNAVAILABLE;
}

void OS::set_cmdline(const char *p_execpath, const List<String> &p_args) {
    String execpath;
    if (p_execpath) {
        execpath.parse_utf8(p_execpath);
    }
    _execpath = execpath;
    // A second call replaces the arguments. The list is emptied before it is filled, so p_args
    // must not be _cmdline itself.
    _cmdline.clear();
    for (const List<String>::Element *e = p_args.front(); e; e = e->next()) {
        _cmdline.push_back(e->get());
    }
}

bool OS::check_platform_feature(const String &p_feature) const {
    (void)p_feature;
    return false;
}

// -- Alerts and input ---------------------------------------------------------------------------------

void OS::alert(const String &p_alert, const String &p_title) {
    fprintf(stderr, "%s: %s\n", p_title.utf8().get_data(), p_alert.utf8().get_data());
}

String OS::get_stdin_string(bool p_block) {
    if (!p_block) {
        return String();
    }
    char buffer[1024];
    // Takes at most 1023 bytes; the rest of a longer line is left for the next call. End of input
    // gives an empty string just as a blank line does, so a caller that must tell them apart has
    // to ask feof, as dialog_show does.
    if (!fgets(buffer, sizeof(buffer), stdin)) {
        return String();
    }
    String line;
    line.parse_utf8(buffer);
    return line.replace("\n", "");
}

// -- Drivers and MIDI ---------------------------------------------------------------------------------

const char *OS::get_audio_driver_name(int p_driver) const {
    // A missing callback and a driver without a name both end as null here, which is reported and
    // answered with an empty string instead of a null pointer.
    const char *driver = _audio_driver_name_callback ? _audio_driver_name_callback(p_driver) : nullptr;
    ERR_FAIL_COND_V_MSG(!driver, "", "Cannot get audio driver at index '" + itos(p_driver) + "'.");
    return driver;
}

PoolStringArray OS::get_connected_midi_inputs() {
    PoolStringArray list;
    ERR_FAIL_V_MSG(list, "MIDI input isn't supported on " + get_name() + ".");
}

void OS::open_midi_inputs() {
    ERR_PRINT("MIDI input isn't supported on " + get_name() + ".");
}

void OS::close_midi_inputs() {
    ERR_PRINT("MIDI input isn't supported on " + get_name() + ".");
}

// -- Window -------------------------------------------------------------------------------------------

void OS::center_window() {
    if (is_window_fullscreen()) {
        return;
    }
    const Point2 screen_position = get_screen_position(get_current_screen());
    const Size2 screen_size = get_screen_size(get_current_screen());
    const Size2 window_size = get_real_window_size();
    // The offset inside the screen is added to the screen's own position. For a screen at x 1920
    // that is 1920 wide and a window of 800: 1920 + (1920 - 800) * 0.5 = 2480. A window wider than
    // the screen gets a negative offset.
    const int x = (int)((float)screen_position.x + ((float)screen_size.x - (float)window_size.x) * 0.5f);
    const int y = (int)((float)screen_position.y + ((float)screen_size.y - (float)window_size.y) * 0.5f);
    set_window_position(Point2(x, y));
}

// -- Processes ----------------------------------------------------------------------------------------

Error OS::execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, ProcessID *r_child_id,
                  String *r_pipe, int *r_exitcode, bool p_read_stderr, Mutex *p_pipe_mutex, bool p_open_console) {
    (void)p_path, (void)p_arguments, (void)p_blocking, (void)r_child_id, (void)r_pipe, (void)r_exitcode;
    (void)p_read_stderr, (void)p_pipe_mutex, (void)p_open_console;
    return ERR_UNAVAILABLE;
}

bool OS::has_touchscreen_ui_hint() const {
    const Input *input = Input::get_singleton();
    return input && input->is_emulating_touch_from_mouse();
}

void OS::vibrate_handheld(int p_duration_ms) {
    (void)p_duration_ms;
    WARN_PRINT("vibrate_handheld() only works with Android and iOS");
}

// -- Dates and clocks ---------------------------------------------------------------------------------

namespace {

// False when the clock or the conversion fails; the callers then return their default-constructed
// result. The _r calls fill the caller's struct instead of a static one shared between threads.
bool _now(bool p_utc, struct tm &r_tm) {
    const time_t now = time(nullptr);
    return now != (time_t)-1 && (p_utc ? gmtime_r(&now, &r_tm) : localtime_r(&now, &r_tm)) != nullptr;
}

// Counts microseconds on a clock that setting the system time does not move. 2 s and 3500 ns give
// 2000003, the last 500 ns being dropped. A failed reading gives 0.
uint64_t _monotonic_raw_usec() {
    struct timespec ts = {};
    if (clock_gettime(CLOCK_MONOTONIC_RAW, &ts) != 0) {
        return 0;
    }
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

// The frame pacing target, in get_ticks_usec microseconds; one per process, used by the main loop.
uint64_t frame_delay_target_ticks = 0;

} // namespace

OS::Date OS::get_date(bool p_utc) const {
    Date date;
    struct tm lt = {};
    if (_now(p_utc, lt)) {
        // struct tm counts years from 1900 and months from 0: March 2024 arrives as 124 and 2.
        date.year = lt.tm_year + 1900;
        date.month = lt.tm_mon + 1;
        date.day = lt.tm_mday;
        date.weekday = lt.tm_wday;
        date.dst = lt.tm_isdst > 0;
    }
    return date;
}

OS::Time OS::get_time(bool p_utc) const {
    Time t;
    struct tm lt = {};
    if (_now(p_utc, lt)) {
        t.hour = lt.tm_hour;
        t.minute = lt.tm_min;
        t.second = lt.tm_sec;
    }
    return t;
}

OS::TimeZoneInfo OS::get_time_zone_info() const {
    TimeZoneInfo info;
    struct tm lt = {};
    // The offset belongs to the present moment, so it includes daylight saving while that is in
    // force. 19800 s becomes a bias of 330 minutes.
    if (_now(false, lt)) {
        // tm_gmtoff is seconds east of UTC, the sign the bias keeps.
        info.bias = (int32_t)(lt.tm_gmtoff / 60);
        if (lt.tm_zone) {
            info.name = String::utf8(lt.tm_zone);
        }
    }
    return info;
}

String OS::get_iso_date_time(bool p_utc) const {
    const Date date = get_date(p_utc);
    const Time time = get_time(p_utc);

    String timezone;
    if (p_utc) {
        timezone = "Z";
    } else {
        const int64_t bias = get_time_zone_info().bias;
        // The sign is written on its own: for -30 the hours are 0, which has no sign to keep.
        const int64_t magnitude = bias < 0 ? -bias : bias;
        // Hours and minutes are split from the magnitude: a bias of 330 gives +0530, and -210
        // gives -0330. Splitting the signed value would put a second minus sign into the minutes.
        timezone = String(bias < 0 ? "-" : "+") + itos(magnitude / 60).pad_zeros(2) + itos(magnitude % 60).pad_zeros(2);
    }
    return itos(date.year).pad_zeros(2) + "-" + itos(date.month).pad_zeros(2) + "-" + itos(date.day).pad_zeros(2) +
           "T" + itos(time.hour).pad_zeros(2) + ":" + itos(time.minute).pad_zeros(2) + ":" +
           itos(time.second).pad_zeros(2) + timezone;
}

uint64_t OS::get_unix_time() const {
    const time_t now = time(nullptr);
    // (time_t)-1 is also the failure answer.
    return now < 0 ? 0 : (uint64_t)now;
}

void OS::delay_usec(uint32_t p_usec) const {
    // tv_nsec has to stay below 1000000000, hence the split: 2500000 us becomes 2 s and 500000000
    // ns.
    struct timespec remaining = {(time_t)(p_usec / 1000000), (long)(p_usec % 1000000) * 1000};
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
        // Interrupted by a signal: sleep what is left.
    }
}

// Waits in two parts: the engine's fixed delay, then a wait up to a target that moves on by one
// dynamic delay per frame. Aiming at a target takes the frame's own work off the wait and lets the
// next frame make up for a sleep that overran.
void OS::add_frame_delay(bool p_can_draw) {
    const Engine *engine = Engine::get_singleton();
    const uint32_t frame_delay = engine ? engine->get_frame_delay() : 0;
    if (frame_delay) {
        // Fixed delay, whatever the frame took; in steps, so a long one does not wrap.
        delay_msec(frame_delay);
    }

    uint64_t dynamic_delay = 0;
    if (is_in_low_processor_usage_mode() || !p_can_draw) {
        const int sleep_usec = get_low_processor_usage_mode_sleep_usec();
        dynamic_delay = sleep_usec > 0 ? (uint64_t)sleep_usec : 0;
    }
    const int target_fps = engine ? engine->get_target_fps() : 0;
    if (target_fps > 0) {
        // The longer wait wins. 60 fps gives 16666 us, which replaces a sleep of 6900 us but not
        // one of 20000 us.
        dynamic_delay = MAX(dynamic_delay, (uint64_t)(1000000 / target_fps));
    }
    if (dynamic_delay == 0) {
        return;
    }

    uint64_t &target = frame_delay_target_ticks;
    target += dynamic_delay;
    uint64_t now = get_ticks_usec();
    if (now < target) {
        // Within one dynamic delay of the clock (kept so below), which a 32-bit count holds
        // unless the delay itself exceeds it.
        const uint64_t wait = target - now;
        delay_usec(wait > UINT32_MAX ? UINT32_MAX : (uint32_t)wait);
    }
    // The clock is read again because the wait moved it. With a delay of 16666, a target of 116666
    // and a wake-up at 116700, the target stays, so the overrun of 34 shortens the next wait.
    // After a stall until 300000 the target is raised to 283334, and the next frame aims at 300000
    // instead of catching up on all the missed time.
    now = get_ticks_usec();
    // now - d wraps shortly after start (now < d); the outer MIN then gives now + d.
    target = MIN(MAX(target, now - dynamic_delay), now + dynamic_delay);
}

uint64_t OS::get_ticks_usec() const {
    const uint64_t now = _monotonic_raw_usec();
    // Clamped because the difference is unsigned: a failed clock reading is 0 and would otherwise
    // wrap to a huge tick count.
    return now > _ticks_start ? now - _ticks_start : 0;
}

// -- Resources ----------------------------------------------------------------------------------------

namespace {

// The resource cache's dump exists in debug builds only; the warning names its function.
void dump() {
    WARN_PRINT("ResourceCache::dump only with in debug builds.");
}

// The file of the listing that print_all_resources runs; null while none writes to a file.
FileAccess *_OSPRF = nullptr;

// Runs as the callback of ObjectDB::debug_objects. It receives nothing but the object, so the
// destination has to come through _OSPRF; objects that are not resources are passed over.
void _print_resource(Object *p_object) {
    Resource *resource = Object::cast_to<Resource>(p_object);
    if (!resource) {
        return;
    }
    const String line = resource->to_string() + " - " + resource->get_name() + " - " + resource->get_path();
    if (_OSPRF) {
        _OSPRF->store_line(line);
    } else {
        print_line(line);
    }
}

} // namespace

void OS::dump_resources_to_file(const char *p_file) {
    (void)p_file;
    dump();
}

void OS::print_resources_in_use(bool p_short) {
    (void)p_short;
    dump();
}

void OS::print_all_resources(String p_to_file) {
    // _OSPRF holds a single destination, so a second file listing is refused while one is still
    // running.
    ERR_FAIL_COND(p_to_file != "" && _OSPRF);
    if (p_to_file != "") {
        Error err;
        FileAccessRef out = FileAccess::open(p_to_file, FileAccess::WRITE, &err);
        if (err != OK || !out) {
            ERR_FAIL_MSG("Can't print all resources to file: " + String(p_to_file) + ".");
        }
        _OSPRF = out.release(); // deleted below, once the listing is written
    }

    ObjectDB::debug_objects(_print_resource);

    if (p_to_file != "") {
        memdelete(_OSPRF);
        // Left set, this would make the check at the top refuse the next file listing.
        _OSPRF = nullptr;
    }
}

// -- Folders ------------------------------------------------------------------------------------------

String OS::get_safe_dir_name(const String &p_dir_name, bool p_allow_dir_separator) const {
    Vector<String> invalid_chars = String(": * ? \" < > |").split(" ");
    invalid_chars.push_back(p_allow_dir_separator ? ".." : "/");
    // Backslashes become slashes first so that one rule covers both. "a\b:c" turns into "a/b-c"
    // with separators allowed and "a-b-c" without. When they are allowed, ".." is replaced instead
    // of the slash, so "../x" becomes "-/x".
    String safe_dir_name = p_dir_name.replace("\\", "/").strip_edges();
    for (int i = 0; i < invalid_chars.size(); i++) {
        safe_dir_name = safe_dir_name.replace(invalid_chars[i], "-");
    }
    return safe_dir_name;
}

String OS::get_resource_dir() const {
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    return settings ? settings->get_resource_path() : String();
}

// -- Identity and dialogs -----------------------------------------------------------------------------

String OS::get_unique_id() const {
    ERR_FAIL_V("");
}

namespace {

// Decimal digits after an optional '-'; a lone '-' counts (and reads as 0).
bool _is_console_number(const String &p_text) {
    if (p_text.empty()) {
        return false;
    }
    for (int i = 0; i < p_text.length(); i++) {
        const CharType c = p_text[i];
        if (i == 0 && c == '-') {
            continue;
        }
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

// Reads answers until one names a button, printing the whole dialog again after a bad one. The
// callback receives the button's number counted from 1, and the call is deferred rather than made
// before OK is returned.
Error OS::dialog_show(String p_title, String p_description, Vector<String> p_buttons, Object *p_obj,
                      String p_callback) {
    while (true) {
        print("%s\n--------\n%s\n", p_title.utf8().get_data(), p_description.utf8().get_data());
        for (int i = 0; i < p_buttons.size(); i++) {
            if (i > 0) {
                print(", ");
            }
            print("%i=%s", i + 1, p_buttons[i].utf8().get_data());
        }
        print("\n");

        // A last line without a newline also sets feof, but its text still counts: a "2" that ends
        // the input can choose the second button.
        const String answer = get_stdin_string(true).strip_edges();
        // Closed input can never give an answer: asking again would spin for ever.
        ERR_FAIL_COND_V_MSG(feof(stdin) && answer.empty(), ERR_FILE_EOF,
                            "Standard input ended before a button was chosen.");
        if (!_is_console_number(answer)) {
            continue;
        }
        const int64_t number = answer == "-" ? 0 : answer.to_int64();
        // The 0 of a lone '-' is turned down here too. With an empty button list no number passes,
        // so the loop then lasts until input ends.
        if (number < 1 || number > p_buttons.size()) {
            continue;
        }
        if (p_obj && p_callback != "") {
            p_obj->call_deferred(p_callback, number);
        }
        return OK;
    }
}

Error OS::dialog_input_text(String p_title, String p_description, String p_partial, Object *p_obj, String p_callback) {
    ERR_FAIL_COND_V(!p_obj, FAILED);
    ERR_FAIL_COND_V(p_callback == "", FAILED);
    print("%s\n---------\n%s\n[%s]:\n", p_title.utf8().get_data(), p_description.utf8().get_data(),
          p_partial.utf8().get_data());

    String answer = get_stdin_string(true).strip_edges();
    // A blank line, mere spaces and closed input all take the text offered in p_partial.
    if (answer == "") {
        answer = p_partial;
    }
    // The first argument is true in every case, as no answer here means cancel.
    p_obj->call_deferred(p_callback, true, answer);
    return OK;
}

// -- Life ---------------------------------------------------------------------------------------------

OS::OS() {
    void *stack_marker = nullptr;
    singleton = this;
    // The address of a local marks the bottom of the stack as seen from here; the frames of the
    // constructor's callers already lie beyond it.
    _stack_bottom = (void *)&stack_marker;
    _ticks_start = _monotonic_raw_usec();
    Vector<Logger *> loggers;
    loggers.push_back(memnew(StdLogger));
    set_logger(memnew(CompositeLogger(loggers)));
}

OS::~OS() {
    // Leave the singleton before the logger goes, so that a report made meanwhile reaches stderr
    // instead of a deleted logger.
    if (singleton == this) {
        // The constructor overwrites singleton without a check, so a later OS object may hold it
        // by now; that entry must survive this destructor.
        singleton = nullptr;
    }
    memdelete(_logger);
    _logger = nullptr;
}
