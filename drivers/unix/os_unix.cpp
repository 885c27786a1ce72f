/*
 * Implements the POSIX side of the OS interface: clocks, dates, child processes, native libraries,
 * the environment and folder paths. Starting a program is the most involved path. The argument
 * vector is built before the fork, the child execs or reports its errno through a close-on-exec
 * status pipe, and the parent reads that pipe before it collects output or waits for the exit. The
 * clock origin stored by _setup_clock during core start-up is what later tick readings are
 * measured from. Calls that a signal may interrupt, such as waitpid, nanosleep and the status
 * read, are retried, because the SIGINT hook installed for script debugging does not ask for
 * automatic restarts.
 */
#include "drivers/unix/os_unix.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/time.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/object/script_language.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/string/print_string.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "drivers/unix/ip_unix.h"
#include "drivers/unix/net_socket_posix.h"
#include "drivers/unix/terminal_logger.h"

namespace {

// Time from CLOCK_MONOTONIC_RAW, which neither wall-clock changes nor NTP rate adjustment affect.
// A failed read gives 0, which r_ok, when given, tells apart from a real reading.
uint64_t _read_monotonic_raw_usec(bool *r_ok) {
    struct timespec tv_now = {};
    const bool ok = clock_gettime(CLOCK_MONOTONIC_RAW, &tv_now) == 0;
    if (r_ok) {
        *r_ok = ok;
    }
    // The seconds are widened before multiplying so that the product is computed in 64 bits. For
    // example, 3 s and 250000000 ns give 3000000 + 250000 = 3250000.
    return ok ? (uint64_t)tv_now.tv_sec * 1000000u + (uint64_t)tv_now.tv_nsec / 1000u : 0;
}

// Names the calling thread. Linux allows 16 bytes including the terminator, so a name of more than
// 15 UTF-8 bytes is refused and gives ERR_INVALID_PARAMETER.
Error _set_thread_name(const String &p_name) {
    const int err = pthread_setname_np(pthread_self(), p_name.utf8().get_data());
    return err == 0 ? OK : ERR_INVALID_PARAMETER;
}

// The path followed by every argument, as UTF-8 texts that live as long as the object; argv()
// is the null-terminated vector execvp wants. Built before fork: the child must not allocate.
class ArgumentVector {
    // Owns the bytes that the entries of pointers refer to, so it must not change once pointers is
    // filled.
    Vector<CharString> texts;
    Vector<char *> pointers;

public:
    ArgumentVector(const String &p_path, const List<String> &p_arguments) {
        texts.push_back(p_path.utf8());
        for (const List<String>::Element *e = p_arguments.front(); e; e = e->next()) {
            texts.push_back(e->get().utf8());
        }
        // Addresses are taken in a second pass, once texts has its final size, since growing the
        // vector may move its elements. Path "ls" with arguments "-l" and "/tmp" ends as "ls",
        // "-l", "/tmp", null.
        for (int i = 0; i < texts.size(); i++) {
            pointers.push_back(const_cast<char *>(texts[i].get_data()));
        }
        pointers.push_back(nullptr);
    }
    char *const *argv() const { return pointers.ptr(); }
};

// Runs in the child after fork: only async-signal-safe calls. Reports the failed start on
// stderr and through the status pipe, then ends the child by SIGKILL as the parent expects.
[[noreturn]] void _child_exec(const char *p_path, char *const *p_argv, int p_status_fd) {
    // Returns only on failure. A path without a slash is looked up in PATH.
    execvp(p_path, p_argv);
    // Saved at once, because the writes below may overwrite errno.
    const int err = errno;
    if (p_status_fd >= 0) {
        // A write this small to a pipe is not split, so the parent gets the whole int or nothing.
        ssize_t written = write(p_status_fd, &err, sizeof(err));
        (void)written;
    }
    // The message is written by hand: no stdio in a forked child of a threaded process.
    const char head[] = "**ERROR** OS_Unix::execute - Could not create child process while executing: ";
    ssize_t written = write(STDERR_FILENO, head, sizeof(head) - 1);
    written = write(STDERR_FILENO, p_path, strlen(p_path));
    written = write(STDERR_FILENO, "\n", 1);
    (void)written;
    // The parent sees a death by signal instead of an exit code. _exit is the fallback that keeps
    // this function from returning, and it runs no exit handlers and flushes no stdio buffers
    // inherited from the parent.
    raise(SIGKILL);
    _exit(127);
}

// Reads the status pipe of a started child until it closes: true when the child reported that
// exec failed (the pipe closes on its own, close-on-exec, when exec succeeds).
bool _exec_failed(int p_status_fd) {
    // The caller must first close its own copy of the write end, or the read below would never see
    // the end of the pipe. The errno received is not passed on; its arrival alone marks the
    // failure.
    int child_errno = 0;
    while (true) {
        const ssize_t got = read(p_status_fd, &child_errno, sizeof(child_errno));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // 0 bytes means the pipe closed without a report, so exec succeeded.
        return got > 0;
    }
}

// On Linux, exit(3) gives 3 and a death by SIGKILL gives 9. A core dump adds 128 to the signal
// number, so SIGSEGV (11) with a dump gives 139.
int _wait_status_to_exit_code(int p_status) {
    // A normal exit gives its code; anything else the raw status (a signal's number).
    return WIFEXITED(p_status) ? WEXITSTATUS(p_status) : p_status;
}

// Same results as waitpid, except that an interruption by a signal is hidden. With WNOHANG it
// still returns 0 at once while the child runs.
pid_t _waitpid_retrying(pid_t p_pid, int *r_status, int p_options) {
    while (true) {
        const pid_t result = waitpid(p_pid, r_status, p_options);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        return result;
    }
}

// Ctrl+C under "-d": the running script stops at its next line. Plain stores of two ints, which
// is all a signal handler may do with them.
void _debugger_interrupt(int p_signal) {
    (void)p_signal;
    // Looked up on each signal rather than remembered at installation, so a Ctrl+C that finds no
    // debugger is ignored.
    ScriptDebugger *debugger = ScriptDebugger::get_singleton();
    if (!debugger) {
        return;
    }
    debugger->set_lines_left(1);
    debugger->set_depth(-1);
}

String _join_arguments_for_message(const String &p_path, const List<String> &p_arguments) {
    String text = p_path;
    for (const List<String>::Element *e = p_arguments.front(); e; e = e->next()) {
        text += " " + e->get();
    }
    return text;
}

} // namespace

// -- Start-up ---------------------------------------------------------------------------------------

OS_Unix::OS_Unix() {
    Vector<Logger *> loggers;
    loggers.push_back(memnew(UnixTerminalLogger));
    set_logger(memnew(CompositeLogger(loggers)));
}

void OS_Unix::_setup_clock() {
    bool ok = false;
    const uint64_t now = _read_monotonic_raw_usec(&ok);
    // Leaves the function on failure, so the ticks origin is assigned only from a valid reading.
    ERR_FAIL_COND_MSG(!ok, "OS CLOCK IS NOT WORKING!");
    _ticks_start = now;
}

void OS_Unix::initialize_core() {
    Thread::_set_platform_funcs(_set_thread_name, nullptr, nullptr, nullptr);

    FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
    FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
    FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
    DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES);
    DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_USERDATA);
    DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
    NetSocketPosix::make_default();
    IP_Unix::make_default();

    _setup_clock();
}

// -- Alerts and input -------------------------------------------------------------------------------

void OS_Unix::alert(const String &p_alert, const String &p_title) {
    fprintf(stderr, "ALERT: %s: %s\n", p_title.utf8().get_data(), p_alert.utf8().get_data());
}

String OS_Unix::get_stdin_string(bool p_block) {
    if (!p_block) {
        return String();
    }
    char buffer[1024];
    // A line longer than the buffer is not lost: its remainder stays in stdin and is returned by
    // the next calls.
    if (!fgets(buffer, sizeof(buffer), stdin)) {
        return String();
    }
    return String(buffer); // one character per byte
}

// -- Native libraries -------------------------------------------------------------------------------

Error OS_Unix::open_dynamic_library(const String &p_path, void *&p_library_handle, bool p_also_set_library_path) {
    (void)p_also_set_library_path;
    String path = p_path;
    if (FileAccess::exists(path) && path.is_rel_path()) {
        // Relative to the working directory, not to the loader's search path.
        path = "./" + path;
    }
    // Two fallbacks follow, both keeping only the file name. For "libs/foo.so" and an executable
    // in /opt/app/bin, they are /opt/app/bin/foo.so and then /opt/app/bin/../lib/foo.so.
    if (!FileAccess::exists(path)) {
        path = get_executable_path().get_base_dir().plus_file(p_path.get_file());
    }
    if (!FileAccess::exists(path)) {
        path = get_executable_path().get_base_dir().plus_file("../lib").plus_file(p_path.get_file());
    }

    // The last candidate is passed on even if it does not exist, so the loader supplies the error
    // text. RTLD_NOW makes unresolved functions fail here instead of at their first call.
    p_library_handle = dlopen(path.utf8().get_data(), RTLD_NOW);
    ERR_FAIL_COND_V_MSG(!p_library_handle, ERR_CANT_OPEN,
                        "Can't open dynamic library: " + p_path + ". Error: " + String::utf8(dlerror()));
    return OK;
}

Error OS_Unix::close_dynamic_library(void *p_library_handle) {
    return dlclose(p_library_handle) ? FAILED : OK;
}

Error OS_Unix::get_dynamic_library_symbol_handle(void *p_library_handle, const String &p_name, void *&p_symbol_handle,
                                                 bool p_optional) {
    dlerror(); // clear the error state left by an earlier call
    p_symbol_handle = dlsym(p_library_handle, p_name.utf8().get_data());
    // Success is judged by this text and not by the address, since a symbol may legitimately
    // resolve to null. It has to be read before any other dl call replaces it.
    const char *error = dlerror();
    if (error) {
        ERR_FAIL_COND_V_MSG(!p_optional, ERR_CANT_RESOLVE,
                            "Can't resolve symbol " + p_name + ". Error: " + String::utf8(error) + ".");
        return ERR_CANT_RESOLVE;
    }
    return OK;
}

// -- Processes --------------------------------------------------------------------------------------

String OS_Unix::get_executable_path() const {
    // The link is read whole: the buffer grows until the target fits with room to spare.
    Vector<char> buffer;
    ssize_t length = -1;
    for (size_t size = 256; size <= (1u << 20); size *= 2) {
        if (buffer.resize((int)size) != OK) {
            break;
        }
        length = readlink("/proc/self/exe", buffer.ptrw(), size);
        // readlink cuts silently and adds no terminator, so a result that fills the buffer may be
        // incomplete. A 300-byte target returns 256 on the first pass and 300 on the second, with
        // 512 bytes, which is accepted.
        if (length < 0 || (size_t)length < size) {
            break;
        }
        length = -1; // possibly cut: try a larger buffer
    }
    String path;
    if (length > 0) {
        path.parse_utf8(buffer.ptr(), (int)length);
    }
    if (path.empty()) {
        WARN_PRINT("Couldn't get executable path from /proc/self/exe, using argv[0]");
        return OS::get_executable_path();
    }
    return path;
}

Error OS_Unix::execute(const String &p_path, const List<String> &p_arguments, bool p_blocking, ProcessID *r_child_id,
                       String *r_pipe, int *r_exitcode, bool p_read_stderr, Mutex *p_pipe_mutex, bool p_open_console) {
    (void)p_open_console;
    const ArgumentVector args(p_path, p_arguments);
    // Converted before the fork, like the arguments, so that the child has no need to allocate.
    const CharString path_utf8 = p_path.utf8();

    // The child reports a failed exec through this pipe; it closes by itself when exec succeeds.
    int status_pipe[2];
    ERR_FAIL_COND_V(pipe2(status_pipe, O_CLOEXEC) != 0, ERR_CANT_FORK);

    // A non-blocking call takes the spawn path below even when r_pipe is given, and leaves *r_pipe
    // untouched. Pipe mode in turn does not set *r_child_id.
    if (p_blocking && r_pipe) {
        int output_pipe[2];
        if (pipe2(output_pipe, O_CLOEXEC) != 0) {
            close(status_pipe[0]);
            close(status_pipe[1]);
            ERR_FAIL_V_MSG(ERR_CANT_OPEN, "Cannot pipe stream from process running with following arguments '" +
                                              _join_arguments_for_message(p_path, p_arguments) + "'.");
        }
        const int null_fd = p_read_stderr ? -1 : open("/dev/null", O_WRONLY | O_CLOEXEC);
        const pid_t pid = fork();
        if (pid == 0) {
            // The copy made by dup2 does not inherit close-on-exec, so the program keeps its
            // stdout while the original pipe descriptors vanish at exec.
            dup2(output_pipe[1], STDOUT_FILENO);
            if (p_read_stderr) {
                dup2(output_pipe[1], STDERR_FILENO);
            } else if (null_fd >= 0) {
                dup2(null_fd, STDERR_FILENO);
            }
            _child_exec(path_utf8.get_data(), args.argv(), status_pipe[1]);
        }
        // The parent must drop its write ends before reading. Otherwise neither the status read
        // nor the output loop would ever reach the end of its pipe.
        close(output_pipe[1]);
        close(status_pipe[1]);
        if (null_fd >= 0) {
            close(null_fd);
        }
        if (pid < 0) {
            close(output_pipe[0]);
            close(status_pipe[0]);
            ERR_FAIL_V_MSG(ERR_CANT_OPEN, "Cannot pipe stream from process running with following arguments '" +
                                              _join_arguments_for_message(p_path, p_arguments) + "'.");
        }
        // Waits only until exec succeeds or fails, not for the program to finish, so output can be
        // drained while it runs.
        const bool failed_start = _exec_failed(status_pipe[0]);
        close(status_pipe[0]);

        FILE *f = fdopen(output_pipe[0], "r");
        if (f) {
            char buf[65535];
            // Ends when the last copy of the write end is closed, including copies held by
            // processes the program itself started. A line longer than 65534 bytes arrives in
            // several chunks.
            while (fgets(buf, sizeof(buf), f)) {
                String chunk;
                chunk.parse_utf8(buf);
                // Locked per chunk and not around the blocking read, so another thread can look at
                // the text while the program is still running.
                if (p_pipe_mutex) {
                    p_pipe_mutex->lock();
                }
                (*r_pipe) += chunk;
                if (p_pipe_mutex) {
                    p_pipe_mutex->unlock();
                }
            }
            // Also closes output_pipe[0], which the stream took over. The other branch closes it
            // by hand because no stream exists.
            fclose(f);
        } else {
            close(output_pipe[0]);
        }
        int status = 0;
        // Comes after the output is drained: waiting first could hang for good, with the program
        // blocked on a full pipe and the parent blocked on the program.
        _waitpid_retrying(pid, &status, 0);
        if (failed_start) {
            return ERR_CANT_OPEN;
        }
        if (r_exitcode) {
            *r_exitcode = WEXITSTATUS(status);
        }
        return OK;
    }

    const pid_t pid = fork();
    if (pid == 0) {
        if (!p_blocking) {
            // Its own session: the child outlives a terminal hang-up of the engine.
            setsid();
        }
        _child_exec(path_utf8.get_data(), args.argv(), status_pipe[1]);
    }
    close(status_pipe[1]);
    if (pid < 0) {
        close(status_pipe[0]);
        ERR_FAIL_COND_V(pid < 0, ERR_CANT_FORK);
    }
    // Even a non-blocking call pauses here until the child has passed exec, which is how a missing
    // program can be reported to the caller.
    const bool failed_start = _exec_failed(status_pipe[0]);
    close(status_pipe[0]);
    if (failed_start) {
        // The child ends itself; reap it so that no zombie stays behind.
        int status = 0;
        _waitpid_retrying(pid, &status, 0);
        return ERR_CANT_OPEN;
    }

    if (p_blocking) {
        int status = 0;
        _waitpid_retrying(pid, &status, 0);
        if (r_exitcode) {
            *r_exitcode = _wait_status_to_exit_code(status);
        }
    } else if (r_child_id) {
        *r_child_id = pid;
    }
    return OK;
}

Error OS_Unix::kill(const ProcessID &p_pid) {
    // The global qualifier is needed, since the plain name would find this method.
    if (::kill((pid_t)p_pid, SIGKILL) != 0) {
        return ERR_INVALID_PARAMETER;
    }
    int status = 0;
    // SIGKILL cannot be caught, so the wait for a child is normally short. For a process that is
    // not a child, waitpid fails at once and the result is still OK.
    _waitpid_retrying((pid_t)p_pid, &status, 0);
    return OK;
}

int OS_Unix::get_process_id() const {
    return getpid();
}

bool OS_Unix::is_process_running(const ProcessID &p_pid) const {
    int status = 0;
    // waitpid gives 0 while the child runs, its pid when it has just ended and -1 when it is
    // already reaped or not a child. The exit status is dropped here.
    return _waitpid_retrying((pid_t)p_pid, &status, WNOHANG) == 0;
}

Error OS_Unix::set_cwd(const String &p_cwd) {
    return chdir(p_cwd.utf8().get_data()) != 0 ? ERR_CANT_OPEN : OK;
}

// -- Environment ------------------------------------------------------------------------------------

bool OS_Unix::has_environment(const String &p_var) const {
    return getenv(p_var.utf8().get_data()) != nullptr;
}

String OS_Unix::get_environment(const String &p_var) const {
    const char *value = getenv(p_var.utf8().get_data());
    return value ? String(value) : String();
}

bool OS_Unix::set_environment(const String &p_var, const String &p_value) const {
    return setenv(p_var.utf8().get_data(), p_value.utf8().get_data(), 1) == 0;
}

String OS_Unix::get_locale() const {
    if (!has_environment("LANG")) {
        return "en";
    }
    const String locale = get_environment("LANG");
    const int dot = locale.find(".");
    // "en_US.UTF-8" gives "en_US"; a value without a dot, such as "C", is returned whole.
    return dot == -1 ? locale : locale.substr(0, dot);
}

int OS_Unix::get_processor_count() const {
    const long count = sysconf(_SC_NPROCESSORS_CONF);
    // sysconf gives -1 on failure, so the result is at least 1.
    return count > 0 ? (int)count : 1;
}

// -- Dates and clocks -------------------------------------------------------------------------------

namespace {

// The _r variants fill the caller's struct instead of a static buffer shared between threads. On
// false, the callers return their result as constructed.
bool _break_down_now(bool p_utc, struct tm &r_tm) {
    const time_t now = time(nullptr);
    return (p_utc ? gmtime_r(&now, &r_tm) : localtime_r(&now, &r_tm)) != nullptr;
}

} // namespace

OS::Date OS_Unix::get_date(bool p_utc) const {
    Date date;
    struct tm lt = {};
    if (_break_down_now(p_utc, lt)) {
        // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The weekday
        // stays as it is, with 0 for Sunday.
        date.year = lt.tm_year + 1900;
        date.month = lt.tm_mon + 1;
        date.day = lt.tm_mday;
        date.weekday = lt.tm_wday;
        date.dst = lt.tm_isdst != 0;
    }
    return date;
}

OS::Time OS_Unix::get_time(bool p_utc) const {
    Time t;
    struct tm lt = {};
    if (_break_down_now(p_utc, lt)) {
        t.hour = lt.tm_hour;
        t.minute = lt.tm_min;
        t.second = lt.tm_sec;
    }
    return t;
}

OS::TimeZoneInfo OS_Unix::get_time_zone_info() const {
    TimeZoneInfo info;
    struct tm lt = {};
    if (!_break_down_now(false, lt)) {
        return info;
    }
    char name[16] = {};
    strftime(name, sizeof(name), "%Z", &lt);
    info.name = String::utf8(name);
    char offset[16] = {};
    strftime(offset, sizeof(offset), "%z", &lt);
    // "+HHMM" read as the decimal number HHMM with its sign.
    const int number = atoi(offset);
    // Division and remainder both keep the sign, so offsets west of UTC work too. "+0530" gives 5
    // * 60 + 30 = 330 minutes, and "-0330" gives -180 - 30 = -210.
    info.bias = (number / 100) * 60 + (number % 100);
    return info;
}

uint64_t OS_Unix::get_unix_time() const {
    const time_t now = time(nullptr);
    // time() reports failure as -1, which would become a huge number if cast directly.
    return now < 0 ? 0 : (uint64_t)now;
}

uint64_t OS_Unix::get_system_time_secs() const {
    struct timeval tv_now = {};
    gettimeofday(&tv_now, nullptr);
    return (uint64_t)tv_now.tv_sec;
}

uint64_t OS_Unix::get_system_time_msecs() const {
    struct timeval tv_now = {};
    gettimeofday(&tv_now, nullptr);
    // Wall-clock time, which can jump when the system time is set; get_ticks_usec suits measuring
    // intervals. 5 s and 250999 us give 5250.
    return (uint64_t)tv_now.tv_sec * 1000 + (uint64_t)tv_now.tv_usec / 1000;
}

void OS_Unix::delay_usec(uint32_t p_usec) const {
    // Split because nanosleep refuses a nanosecond part of one second or more. 2500000 us becomes
    // 2 s and 500000000 ns.
    struct timespec remaining = {(time_t)(p_usec / 1000000), (long)(p_usec % 1000000) * 1000};
    // nanosleep writes the unslept time back into the same struct, so repeated signals do not
    // restart the full delay.
    while (nanosleep(&remaining, &remaining) == -1 && errno == EINTR) {
        // Interrupted by a signal: sleep what is left.
    }
}

uint64_t OS_Unix::get_ticks_usec() const {
    const uint64_t now = _read_monotonic_raw_usec(nullptr);
    // Meaningful only after _setup_clock has stored the origin.
    return now - _ticks_start;
}

void OS_Unix::initialize_debugging() {
    // Without a debugger, SIGINT keeps the action it already had.
    if (!ScriptDebugger::get_singleton()) {
        return;
    }
    struct sigaction action;
    memset(&action, 0, sizeof(action));
    sigemptyset(&action.sa_mask);
    action.sa_handler = _debugger_interrupt;
    // Without SA_RESTART, a blocking call interrupted by Ctrl+C can return EINTR, which the retry
    // loops in this code absorb.
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
}

// -- Folders ----------------------------------------------------------------------------------------

String OS_Unix::get_user_data_dir() const {
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    // Gives an empty Variant when the settings singleton does not exist or lacks the key, so the
    // folder can be asked for without loaded settings.
    const auto setting = [settings](const char *p_name) -> Variant {
        return settings && settings->has_setting(p_name) ? settings->get_setting(p_name) : Variant();
    };
    const String app_name = get_safe_dir_name(setting("application/config/name"));
    // Tested before the custom folder, so a project without a usable name gets the shared
    // "[unnamed project]" folder even if it asks for a custom one.
    if (app_name.empty()) {
        return get_data_dir().plus_file(get_vexel_dir_name()).plus_file("app_userdata").plus_file("[unnamed project]");
    }
    if ((bool)setting("application/config/use_custom_user_dir")) {
        String custom_dir = get_safe_dir_name(setting("application/config/custom_user_dir_name"), true);
        // A custom folder that is requested but left without a usable name falls back to the
        // project name, directly under the data folder and without the app_userdata level.
        if (custom_dir.empty()) {
            custom_dir = app_name;
        }
        return get_data_dir().plus_file(custom_dir);
    }
    return get_data_dir().plus_file(get_vexel_dir_name()).plus_file("app_userdata").plus_file(app_name);
}
