#ifndef VEXEL_OS_UNIX_H
#define VEXEL_OS_UNIX_H

// The POSIX layer of the OS singleton: the raw monotonic clock, dates and the time zone, sleeping,
// child processes, the environment, the locale, the executable's path, native libraries, a plain
// alert on stderr, standard input and the SIGINT hook of the script debugger. Its core start-up
// registers the POSIX file and directory classes for all three access kinds.
//
// The headless OS (platform/headless) derives from it; nothing here owns state that outlives a
// call except the clock origin. Every operation may be called from any thread.

#include "core/os/os.h"

class OS_Unix : public OS {
protected:
    // Reads the raw monotonic clock into the ticks origin; reports when the clock does not work.
    void _setup_clock();

public:
    virtual void initialize_core() override;
    virtual void finalize_core() override {}

    // "ALERT: <title>: <text>" on stderr; there is no dialog.
    virtual void alert(const String &p_alert, const String &p_title = "ALERT!") override;
    // One line of at most 1023 bytes, its line break kept, one character per byte; "" at the end
    // of input or when not blocking.
    virtual String get_stdin_string(bool p_block = true) override;

    virtual Error open_dynamic_library(const String &p_path, void *&p_library_handle,
                                       bool p_also_set_library_path = false) override;
    virtual Error close_dynamic_library(void *p_library_handle) override;
    // OK when the loader knows the symbol, even when its value is null; ERR_CANT_RESOLVE otherwise
    // (reported unless p_optional).
    virtual Error get_dynamic_library_symbol_handle(void *p_library_handle, const String &p_name,
                                                    void *&p_symbol_handle, bool p_optional = false) override;

    // The link /proc/self/exe read whole; the command line's path (with a warning) when it gives
    // nothing.
    virtual String get_executable_path() const override;

    // Starts p_path with each argument passed unchanged as one argument; no command processor
    // reads either. Pipe mode (r_pipe given and blocking) appends the program's output, line by
    // line, to *r_pipe (under p_pipe_mutex when given); stderr joins it when p_read_stderr, else it
    // is discarded. Otherwise the program is spawned: waited for when blocking, in its own session
    // with *r_child_id set when not. A program that cannot be started at all (not found, not
    // executable) gives ERR_CANT_OPEN in both modes, after the child's report on stderr.
    virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking = true,
                          ProcessID *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr,
                          bool p_read_stderr = false, Mutex *p_pipe_mutex = nullptr,
                          bool p_open_console = false) override;
    // Sends SIGKILL and reaps the process; ERR_INVALID_PARAMETER when the signal cannot be sent.
    virtual Error kill(const ProcessID &p_pid) override;
    virtual int get_process_id() const override;
    // True only for a child that still runs; an ended child is reaped by the call.
    virtual bool is_process_running(const ProcessID &p_pid) const override;

    virtual Error set_cwd(const String &p_cwd) override;

    virtual bool has_environment(const String &p_var) const override;
    // One character per byte of the value; "" when unset.
    virtual String get_environment(const String &p_var) const override;
    virtual bool set_environment(const String &p_var, const String &p_value) const override;

    virtual String get_name() const override { return "Unix"; }

    virtual Date get_date(bool p_utc = false) const override;
    virtual Time get_time(bool p_utc = false) const override;
    virtual TimeZoneInfo get_time_zone_info() const override;
    virtual uint64_t get_unix_time() const override;
    virtual uint64_t get_system_time_secs() const override;
    virtual uint64_t get_system_time_msecs() const override;
    virtual void delay_usec(uint32_t p_usec) const override;
    virtual uint64_t get_ticks_usec() const override;

    // Installs the SIGINT hook when a script debugger exists at that moment.
    virtual void initialize_debugging() override;

    // LANG up to its first "."; "en" when LANG is unset.
    virtual String get_locale() const override;
    virtual int get_processor_count() const override; // configured processors

    // The data folder joined with "vexel/app_userdata/<project name>", or with the custom folder
    // name when the project asks for one; computed afresh on every call.
    virtual String get_user_data_dir() const override;

    // Replaces the standard logger with the terminal logger.
    OS_Unix();
};

#endif // VEXEL_OS_UNIX_H
