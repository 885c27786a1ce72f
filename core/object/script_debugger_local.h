#ifndef VEXEL_SCRIPT_DEBUGGER_LOCAL_H
#define VEXEL_SCRIPT_DEBUGGER_LOCAL_H

// The debugger of "-d": when a script stops (a breakpoint, a step, a script error) it serves
// commands typed on the terminal ("debug> ") until the user continues, steps or quits; while
// profiling runs it prints the script profile once a second and a summary at the end. It has no
// network side.

#include "core/object/script_language.h"
#include "core/templates/map.h"

class ScriptDebuggerLocal : public ScriptDebugger {
    bool profiling = false;
    float frame_time = 0, idle_time = 0, physics_time = 0, physics_frame_time = 0;
    uint64_t idle_accum = 0; // when the last profile report was printed, in microseconds
    String target_function;  // a pending "finish" stops once this function is level 0
    Map<String, String> options;
    Vector<ProfileRecord> pinfo;

    void _print_frame(ScriptLanguage *p_lang, int p_frame, const char *p_marker) const;
    void _print_header(ScriptLanguage *p_lang, int p_frame) const;
    void _print_help() const;
    // Fills pinfo from every language; the count written, sorted by total time, largest first.
    int _collect(bool p_frame_data);

protected:
    // One line of standard input with its line break; empty at end of input.
    virtual String read_console_line();
    virtual uint64_t ticks_usec() const;

public:
    // The (source, line) of the second word of a "br"/"delete" command line, split at the last
    // ':'; an empty source (after a printed error) when there is none.
    static void parse_breakpoint_argument(const String &p_line, String &r_source, int &r_line);
    // name + ": " + value, or with a prefix, name + ":" and each line of the value behind it.
    static void print_variables(const List<String> &p_names, const List<Variant> &p_values,
                                const String &p_variable_prefix);

    void debug(ScriptLanguage *p_lang, bool p_can_continue = true, bool p_is_error_breakpoint = false) override;
    void poll_frame() override;
    void send_custom_message(const String &p_name, const Array &p_data) override;
    void send_error_report(const String &p_func, const String &p_file, int p_line, const String &p_error,
                           const String &p_descr, ErrorHandlerType p_type,
                           const Vector<StackFrameInfo> &p_stack_info) override;
    bool is_profiler_active() const override { return profiling; }
    void add_profiler_frame_data(const StringName &p_name, const Array &p_data) override;
    void begin_profiling() override;
    void end_profiling() override;
    void set_profiler_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
                                  float p_physics_frame_time) override;

    ScriptDebuggerLocal();
};

#endif // VEXEL_SCRIPT_DEBUGGER_LOCAL_H
