/*
 * Runs an interactive prompt inside a stopped script and prints profiler reports, both through the
 * ScriptLanguage interface. Each stop enters debug(), which blocks on console input; inspection
 * commands loop back to the prompt, while continuing, stepping or quitting returns and so lets the
 * script run on. What must outlast a stop is kept in members: the options, and the function a
 * "finish" is waiting for. Profiling is a separate path: begin_profiling sizes a shared record
 * buffer, poll_frame refills and prints it periodically, and end_profiling prints the accumulated
 * figures before stopping the languages.
 */
#include "core/object/script_debugger_local.h"

#include "core/os/main_loop.h"
#include "core/os/os.h"
#include "core/string/print_string.h"
#include "core/templates/sort_array.h"

namespace {

// The profile records are this large once profiling starts, so the reports allocate nothing.
const int PROFILE_RECORDS = 32768;

// Orders records by descending total time. The comparison is strict, as a sort needs: two records
// with equal totals each compare false against the other, and their relative order is not defined.
struct TotalTimeGreater {
    bool operator()(const ProfileRecord &p_a, const ProfileRecord &p_b) const {
        return p_a.total_usec > p_b.total_usec;
    }
};

// Divides in double and narrows afterwards, so large microsecond counts lose precision only in the
// final float. For example, 250000 gives 0.25.
float usec_to_seconds(uint64_t p_usec) {
    return float(double(p_usec) / 1000000.0);
}

// A share of p_base in whole percent; 0 when there is nothing to share (no frame time yet).
int64_t percent(float p_part, float p_base) {
    // Written as a negated "greater than" so that a NaN base is caught along with zero and
    // negative ones, before the division.
    if (!(p_base > 0)) {
        return 0;
    }
    // The cast drops the fraction instead of rounding: a part of 1 and a base of 3 give 33. The
    // result is not capped, so a part larger than the base gives more than 100.
    return int64_t(float(100 * p_part / p_base));
}

} // namespace

// The options map is filled here because "set" refuses keys that are not in it yet; a new option
// needs its default added here. The clock call is qualified since an override in a derived class
// cannot run during this constructor anyway. Starting from the current time puts the first profile
// report at least a second after construction.
ScriptDebuggerLocal::ScriptDebuggerLocal() {
    options["variable_prefix"] = "";
    idle_accum = ScriptDebuggerLocal::ticks_usec();
}

// Without an OS singleton this returns an empty string, which debug() takes as end of input, so
// the prompt loop ends instead of spinning.
String ScriptDebuggerLocal::read_console_line() {
    OS *os = OS::get_singleton();
    return os ? os->get_stdin_string(true) : String();
}

// Falls back to 0 without an OS singleton. If there is none at construction either, the elapsed
// time in poll_frame stays 0 and no report is printed.
uint64_t ScriptDebuggerLocal::ticks_usec() const {
    const OS *os = OS::get_singleton();
    return os ? os->get_ticks_usec() : 0;
}

// The frame number is passed on unchecked, so callers must keep it in range: the "frame" command
// tests it before storing it, and the backtrace counts up to the stack size.
void ScriptDebuggerLocal::_print_frame(ScriptLanguage *p_lang, int p_frame, const char *p_marker) const {
    print_line(String(p_marker) + "Frame " + itos(p_frame) + " - " + p_lang->debug_get_stack_level_source(p_frame) +
               ":" + itos(p_lang->debug_get_stack_level_line(p_frame)) + " in function '" +
               p_lang->debug_get_stack_level_function(p_frame) + "'");
}

void ScriptDebuggerLocal::_print_header(ScriptLanguage *p_lang, int p_frame) const {
    print_line("\nDebugger Break, Reason: '" + p_lang->debug_get_error() + "'");
    _print_frame(p_lang, p_frame, "*");
    print_line("Enter \"help\" for assistance.");
}

void ScriptDebuggerLocal::_print_help() const {
    static const char *const lines[] = {
            "Built-In Debugger command list:\n",
            "\tc,continue\t\t Continue execution.",
            "\tbt,backtrace\t\t Show stack trace (frames).",
            "\tfr,frame <frame>:\t Change current frame.",
            "\tlv,locals\t\t Show local variables for current frame.",
            "\tmv,members\t\t Show member variables for \"this\" in frame.",
            "\tgv,globals\t\t Show global variables.",
            "\tp,print <expr>\t\t Execute and print variable in expression.",
            "\ts,step\t\t\t Step to next line.",
            "\tn,next\t\t\t Next line.",
            "\tfin,finish\t\t Step out of current frame.",
            "\tbr,break [source:line]\t List all breakpoints or place a breakpoint.",
            "\tdelete [source:line]:\t Delete one/all breakpoints.",
            "\tset [key=value]:\t List all options, or set one.",
            "\tq,quit\t\t\t Quit application.",
    };
    for (const char *line : lines) {
        print_line(line);
    }
}

// Both results are reset first, so a caller can take an empty source as "nothing parsed" whatever
// its variables held before.
void ScriptDebuggerLocal::parse_breakpoint_argument(const String &p_line, String &r_source, int &r_line) {
    r_source = String();
    r_line = 0;
    const Vector<String> words = p_line.split(" ");
    const String text = words.size() > 1 ? words[1] : String();
    // The last colon is the separator, so a source may contain colons itself: "a:b:12" is split
    // after "a:b".
    const int colon = text.rfind(":");
    if (colon == -1) {
        print_line("Error: Invalid breakpoint format. Expected [source:line]");
        return;
    }
    r_source = text.substr(0, colon).strip_edges();
    r_line = text.substr(colon, text.length() - colon).strip_edges().to_int();
}

// Names and values are matched by position, and the walk stops at the end of the shorter list.
// With a prefix of "> ", a variable v holding the two lines "a" and "b" prints as "v:", "> a" and
// "> b", which keeps multi-line values readable.
void ScriptDebuggerLocal::print_variables(const List<String> &p_names, const List<Variant> &p_values,
                                          const String &p_variable_prefix) {
    const List<Variant>::Element *V = p_values.front();
    for (const List<String>::Element *N = p_names.front(); N && V; N = N->next(), V = V->next()) {
        const String value = V->get();
        if (p_variable_prefix.empty()) {
            print_line(N->get() + ": " + value);
            continue;
        }
        print_line(N->get() + ":");
        const Vector<String> value_lines = value.split("\n");
        for (int i = 0; i < value_lines.size(); i++) {
            print_line(p_variable_prefix + value_lines[i]);
        }
    }
}

// Returning from here is what resumes the script, so a command that resumes must set the lines
// left and depth it needs before it returns. The selected frame is local and starts at 0 on each
// stop.
void ScriptDebuggerLocal::debug(ScriptLanguage *p_lang, bool p_can_continue, bool p_is_error_breakpoint) {
    (void)p_can_continue, (void)p_is_error_breakpoint;
    ERR_FAIL_NULL(p_lang);

    // Stops are compared by function name. If g was called by f and "finish" was typed in g, each
    // stop outside f re-arms a one-line step and returns without a prompt, whatever caused it; the
    // first stop with f at level 0 clears the target and falls through to the prompt.
    if (!target_function.empty()) {
        // A pending "finish": step on silently until the target function is level 0 again.
        if (p_lang->debug_get_stack_level_function(0) != target_function) {
            set_lines_left(1);
            set_depth(0);
            return;
        }
        target_function = String();
    }

    _print_header(p_lang, 0);
    int current_frame = 0;
    const int total_frames = p_lang->debug_get_stack_level_count();

    while (true) {
        OS *os = OS::get_singleton();
        if (os) {
            os->print("debug> ");
        }
        // The raw line still carries its line break, so pressing Enter alone gives a non-empty
        // string. The end-of-input test must therefore come before the edges are stripped, or an
        // empty command would resume the script.
        const String raw = read_console_line();
        if (raw.empty()) {
            // End of input: nobody is there to answer, so run on instead of asking for ever.
            print_line("");
            return;
        }
        const String line = raw.strip_edges();
        // Read again for each command, so a "set variable_prefix=..." applies from the next
        // command on.
        const String variable_prefix = options["variable_prefix"];

        if (line.empty()) {
            _print_header(p_lang, current_frame);
        } else if (line == "c" || line == "continue") {
            return;
        } else if (line == "bt" || line == "breakpoint") {
            for (int i = 0; i < total_frames; i++) {
                _print_frame(p_lang, i, i == current_frame ? "*" : " ");
            }
        } else if (line.begins_with("fr")) {
            const Vector<String> words = line.split(" ");
            if (words.size() == 1) {
                _print_frame(p_lang, current_frame, "*");
            } else {
                const int frame = words[1].to_int();
                // Valid frames run from 0 to total_frames - 1: with three frames, 2 is accepted
                // and 3 is refused. A refused number leaves the selected frame as it was.
                if (frame < 0 || frame >= total_frames) {
                    print_line("Error: Invalid frame.");
                } else {
                    current_frame = frame;
                    _print_frame(p_lang, frame, "*");
                }
            }
        } else if (line.begins_with("set")) {
            const Vector<String> words = line.split(" ");
            if (words.size() == 1) {
                for (const Map<String, String>::Element *E = options.front(); E; E = E->next()) {
                    print_line("\t" + E->key() + "=" + E->value());
                }
            } else {
                const String key_value = words[1];
                // The first "=" separates key and value, so the value may contain more of them. In
                // "variable_prefix=>" it is at index 15: the key is the 15 characters before it
                // and the value starts at 16.
                const int eq = key_value.find("=");
                if (eq == -1) {
                    print_line("Error: Invalid set format. Use: set key=value");
                } else {
                    const String key = key_value.substr(0, eq);
                    if (!options.has(key)) {
                        print_line("Error: Unknown option " + key);
                    } else {
                        // A typed backslash followed by "t" becomes a real tab. A literal tab at
                        // the end of the command would already have been lost when the line was
                        // stripped.
                        options[key] = key_value.substr(eq + 1, key_value.length() - eq - 1).replace("\\t", "\t");
                    }
                }
            }
        } else if (line == "lv" || line == "locals") {
            List<String> names;
            List<Variant> values;
            p_lang->debug_get_stack_level_locals(current_frame, &names, &values, -1, -1);
            print_variables(names, values, variable_prefix);
        } else if (line == "gv" || line == "globals") {
            List<String> names;
            List<Variant> values;
            p_lang->debug_get_globals(&names, &values, -1, -1);
            print_variables(names, values, variable_prefix);
        } else if (line == "mv" || line == "members") {
            List<String> names;
            List<Variant> values;
            p_lang->debug_get_stack_level_members(current_frame, &names, &values, -1, -1);
            print_variables(names, values, variable_prefix);
        } else if (line.begins_with("p")) {
            const Vector<String> words = line.split(" ");
            if (words.size() == 1) {
                print_line("Usage: print <expre>");
            } else {
                print_line(p_lang->debug_parse_stack_level_expression(current_frame, words[1], -1, -1));
            }
        } else if (line == "s" || line == "step") {
            // Differs from "next" only in the depth, -1 here and 0 there; both ask for a stop
            // after one line.
            set_depth(-1);
            set_lines_left(1);
            return;
        } else if (line == "n" || line == "next") {
            set_depth(0);
            set_lines_left(1);
            return;
        } else if (line == "fin" || line == "finish") {
            // The search starts at level 0, not at the frame chosen with "frame", and skips
            // callers with the same name. With the stack f, f, main it picks main, so a recursive
            // function is left as a whole.
            const String current_function = p_lang->debug_get_stack_level_function(0);
            for (int i = 0; i < total_frames; i++) {
                target_function = p_lang->debug_get_stack_level_function(i);
                if (target_function != current_function) {
                    set_depth(0);
                    set_lines_left(1);
                    return;
                }
            }
            print_line("Error: Reached last frame.");
            // The loop has left the outermost function's name in the target. Without this reset
            // the next stop would be treated as a pending "finish" and could pass without a
            // prompt.
            target_function = String();
        } else if (line.begins_with("br")) {
            const Vector<String> words = line.split(" ");
            if (words.size() == 1) {
                const Map<int, Set<StringName>> &table = get_breakpoints();
                if (table.empty()) {
                    print_line("No Breakpoints.");
                } else {
                    print_line("Breakpoint(s): " + itos(table.size()));
                    for (const Map<int, Set<StringName>>::Element *E = table.front(); E; E = E->next()) {
                        print_line("\t" + String(E->value().front()->get()) + ":" + itos(E->key()));
                    }
                }
            } else {
                String source;
                int bp_line = 0;
                parse_breakpoint_argument(line, source, bp_line);
                // An empty source means the parser has reported the bad argument, so nothing is
                // added and no second message is needed.
                if (!source.empty()) {
                    add_breakpoint(bp_line, source);
                    print_line("Added breakpoint at " + source + ":" + itos(bp_line));
                }
            }
        } else if (line == "q" || line == "quit") {
            // Breakpoints are dropped first, so the script does not stop on one again while the
            // current frame runs to its end.
            clear_all_breakpoints();
            set_lines_left(-1);
            set_depth(-1);
            // The frame ends normally and the tree then quits, keeping an exit code set before.
            MainLoop *main_loop = os ? os->get_main_loop() : nullptr;
            // The quit goes by method name, because the main loop is known here just as a
            // MainLoop; one without such a method is left running.
            if (main_loop && main_loop->has_method("quit")) {
                main_loop->call("quit", -1);
            }
            return;
        } else if (line.begins_with("delete")) {
            const Vector<String> words = line.split(" ");
            if (words.size() == 1) {
                clear_all_breakpoints();
            } else {
                String source;
                int bp_line = 0;
                parse_breakpoint_argument(line, source, bp_line);
                if (!source.empty()) {
                    erase_breakpoint(bp_line, source);
                    print_line("Removed breakpoint at " + source + ":" + itos(bp_line));
                }
            }
        } else if (line == "h" || line == "help") {
            _print_help();
        } else {
            print_line("Error: Invalid command, enter \"help\" for assistance.");
        }
    }
}

// Languages write one after another into the same buffer: if the first fills 100 of 32768 records,
// the next starts at index 100 with room for 32668. Before begin_profiling has sized the buffer
// there is no room, and the result is 0. Records past the returned count are leftovers and must
// not be read.
int ScriptDebuggerLocal::_collect(bool p_frame_data) {
    int count = 0;
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        const int room = pinfo.size() - count;
        if (room <= 0) {
            break; // the buffer is full: the later languages have no room this time
        }
        ScriptLanguage *lang = ScriptRegistry::get_language(i);
        const int written = p_frame_data ? lang->profiling_get_frame_data(&pinfo.write[count], room)
                                         : lang->profiling_get_accumulated_data(&pinfo.write[count], room);
        // The reported count is clamped to the room offered, so a negative or excessive answer
        // cannot move the next write position backwards or past the end of the buffer.
        count += CLAMP(written, 0, room);
    }
    if (count > 0) {
        // Sorting waits until all languages have written, so their records are ranked together in
        // one list.
        SortArray<ProfileRecord, TotalTimeGreater> sorter;
        sorter.sort(pinfo.ptrw(), count);
    }
    return count;
}

void ScriptDebuggerLocal::poll_frame() {
    if (!profiling) {
        return;
    }
    const uint64_t now = ticks_usec();
    if (now - idle_accum < 1000000) {
        return;
    }
    // The next interval counts from this report, not from when it was due, so a long stall leads
    // to one report and no burst to catch up.
    idle_accum = now;

    const int count = _collect(true);
    uint64_t script_usec = 0;
    for (int i = 0; i < count; i++) {
        // Self times are added because totals overlap for nested calls: if a function takes 10 in
        // total, 6 of it in a callee, the self times 4 and 6 add up to 10, while the totals would
        // give 16.
        script_usec += pinfo[i].self_usec;
    }
    const float script_time = usec_to_seconds(script_usec);
    const float total_time = frame_time;
    print_line("FRAME: total: " + rtos(total_time) + " script: " + rtos(script_time) + "/" +
               itos(percent(script_time, total_time)) + " %");
    for (int i = 0; i < count; i++) {
        // Percentages are shares of the last reported frame time, and they read 0 until one has
        // been set.
        const float total = usec_to_seconds(pinfo[i].total_usec);
        const float self = usec_to_seconds(pinfo[i].self_usec);
        print_line(itos(i) + ":" + String(pinfo[i].name));
        print_line("\ttotal: " + rtos(total) + "/" + itos(percent(total, total_time)) + " % \tself: " + rtos(self) +
                   "/" + itos(percent(self, total_time)) + " % tcalls: " + itos(int64_t(pinfo[i].calls)));
    }
}

void ScriptDebuggerLocal::send_custom_message(const String &p_name, const Array &p_data) {
    (void)p_name, (void)p_data;
}

void ScriptDebuggerLocal::send_error_report(const String &p_func, const String &p_file, int p_line,
                                            const String &p_error, const String &p_descr, ErrorHandlerType p_type,
                                            const Vector<StackFrameInfo> &p_stack_info) {
    (void)p_func, (void)p_file, (void)p_line, (void)p_type, (void)p_stack_info;
    // The description is preferred, and the bare error text is printed when there is none.
    print_line("ERROR: '" + (p_descr.empty() ? p_error : p_descr) + "'");
}

void ScriptDebuggerLocal::add_profiler_frame_data(const StringName &p_name, const Array &p_data) {
    (void)p_name, (void)p_data;
}

void ScriptDebuggerLocal::begin_profiling() {
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        ScriptRegistry::get_language(i)->profiling_start();
    }
    print_line("BEGIN PROFILING");
    profiling = true;
    ERR_FAIL_COND(pinfo.resize(PROFILE_RECORDS) != OK);
    // Clears times left from an earlier run, so the first report does not measure new script time
    // against an old frame.
    frame_time = idle_time = physics_time = physics_frame_time = 0;
}

void ScriptDebuggerLocal::end_profiling() {
    // The accumulated figures are fetched while the languages are still profiling; the stop calls
    // come after printing.
    const int count = _collect(false);
    uint64_t self_usec = 0;
    for (int i = 0; i < count; i++) {
        self_usec += pinfo[i].self_usec;
    }
    // The base is the sum of self times, not a frame time. Self times of 3 s and 1 s give a base
    // of 4 s and shares of 75 and 25 percent.
    const float total_time = usec_to_seconds(self_usec);
    for (int i = 0; i < count; i++) {
        const float total = usec_to_seconds(pinfo[i].total_usec);
        const float self = usec_to_seconds(pinfo[i].self_usec);
        print_line(itos(i) + ":" + String(pinfo[i].name));
        print_line("\ttotal_ms: " + rtos(total) + "\tself_ms: " + rtos(self) +
                   "total%: " + itos(percent(total, total_time)) + "\tself%: " + itos(percent(self, total_time)) +
                   "\tcalls: " + itos(int64_t(pinfo[i].calls)));
    }
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        ScriptRegistry::get_language(i)->profiling_stop();
    }
    profiling = false;
}

void ScriptDebuggerLocal::set_profiler_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
                                                   float p_physics_frame_time) {
    // The frame time is what poll_frame divides by, so it should be updated before the poll that
    // is to report on it.
    frame_time = p_frame_time;
    idle_time = p_idle_time;
    physics_time = p_physics_time;
    physics_frame_time = p_physics_frame_time;
}
