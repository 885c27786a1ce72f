// What the script debugger and the profiler see of VXScript: the calls running on the main thread
// (recorded by the machine at each call's start and end), the line hook that steps and stops at
// breakpoints, and the answers about a stopped script's levels, locals, members and globals.

#include "modules/vxscript/vxscript.h"

#include "core/config/engine.h"
#include "core/global_constants.h"
#include "core/math/expression.h"
#include "core/object/class_db.h"
#include "core/os/os.h"
#include "core/templates/hash_map.h"
#include "modules/vxscript/vxscript_parser.h"
#include "modules/vxscript/vxscript_tokenizer.h"

// Timing record of one script function, kept in profiles under the function's address. _exit_level
// adds a finished call to both the running and the frame counters, frame() moves the frame
// counters into the last ones, and _collect_profiles reads either the running or the last set.
struct VXScriptLanguage::FunctionProfile {
    // Who the entry is for: a record freed and another made at its address starts afresh.
    StringName name;
    StringName source;
    int line = 0;
    // The key under which a reader sees the function, built as source::line::name when the entry
    // is made, so the collecting code can hand it out without building text.
    StringName signature;

    uint64_t calls = 0, total_usec = 0, self_usec = 0;                   // since profiling began
    uint64_t frame_calls = 0, frame_total_usec = 0, frame_self_usec = 0; // this frame so far
    uint64_t last_calls = 0, last_total_usec = 0, last_self_usec = 0;    // the last whole frame
};

// Answers 0 when there is no OS singleton, so a caller needs no null check of its own.
static uint64_t ticks_usec() {
    const OS *os = OS::get_singleton();
    return os ? os->get_ticks_usec() : 0;
}

// Turned on once _allocate_call_stack has its array and off again before _free_debug_state deletes
// it, so the flag does not promise levels that are gone.
bool VXScriptLanguage::_recording_calls = false;

// Without a script debugger no levels are allocated and recording stays off, so a plain run pays
// nothing for them. The debugger must therefore exist before this is called.
void VXScriptLanguage::_allocate_call_stack() {
    if (!ScriptDebugger::get_singleton()) {
        return;
    }
    // The limit is read once and kept, because _enter_level compares against it on every call and
    // it must match the size the array was made with.
    _debug_max_call_stack = VXScriptFunction::get_max_call_stack();
    _call_stack = memnew_arr(CallLevel, _debug_max_call_stack + 1);
    _recording_calls = _call_stack != nullptr;
}

void VXScriptLanguage::_free_debug_state() {
    if (_call_stack) {
        // Recording goes off before the array is deleted, so no call is told to record into freed
        // levels.
        _recording_calls = false;
        memdelete_arr(_call_stack);
        _call_stack = nullptr;
    }
    if (profiles) {
        memdelete(profiles);
        profiles = nullptr;
    }
}

// -- Call levels ------------------------------------------------------------------------------------

void VXScriptLanguage::_enter_level(VXScriptInstance *p_instance, VXScriptFunction *p_function, Variant *p_stack,
                                    int *p_ip, int *p_line) {
    // The depth is adjusted before the check for a full array, and _exit_level does the same, so a
    // refused call still raises and lowers it in pairs. A negative depth is left alone: then
    // _line_hook counts the lines of called functions too.
    ScriptDebugger *debugger = ScriptDebugger::get_singleton();
    // While stepping over ("next"), a call one level down is not counted.
    if (debugger && debugger->get_lines_left() > 0 && debugger->get_depth() >= 0) {
        debugger->set_depth(debugger->get_depth() + 1);
    }
    if (_debug_call_stack_pos >= _debug_max_call_stack) {
        // The machine's own depth limit stops runaway calls first; never write past the levels.
        _debug_levels_refused++;
        return;
    }
    CallLevel &level = _call_stack[_debug_call_stack_pos++];
    // The level holds pointers into the running call, not copies. Reading *level.line later gives
    // the line the call has reached by then, and the stack, ip and line must stay valid until
    // _exit_level pops the level.
    level.stack = p_stack;
    level.function = p_function;
    level.instance = p_instance;
    level.ip = p_ip;
    level.line = p_line;
    // Remembered per level because profiling may be switched on while the call runs. Such a call
    // has no start time, and _exit_level must leave it out.
    level.profiled = profiling;
    level.callee_usec = 0;
    level.start_usec = profiling ? ticks_usec() : 0;
}

// Must be called once for each _enter_level, in reverse order, since it pops whatever level is on
// top.
void VXScriptLanguage::_exit_level() {
    ScriptDebugger *debugger = ScriptDebugger::get_singleton();
    // Leaving the function in which a step began takes the depth from 0 to -1. _line_hook then
    // counts the caller's next line, so the step ends there, and later calls no longer change the
    // depth.
    if (debugger && debugger->get_lines_left() > 0 && debugger->get_depth() >= 0) {
        debugger->set_depth(debugger->get_depth() - 1);
    }
    // Calls nest, so the refused ones end before any recorded one. With two calls refused at the
    // limit, the first two exits just bring the counter back to 0 and the third pops a real level.
    if (_debug_levels_refused > 0) {
        _debug_levels_refused--;
        return;
    }
    ERR_FAIL_COND(_debug_call_stack_pos <= 0);
    const CallLevel &level = _call_stack[--_debug_call_stack_pos];
    // A level entered without profiling has start_usec 0, which would make its total the whole
    // clock reading.
    if (!profiling || !level.profiled) {
        return;
    }
    const uint64_t total = ticks_usec() - level.start_usec;
    // Own time is the total less what the callees took: 50 usec in all with 30 in callees leaves
    // 20. The comparison keeps the unsigned subtraction from wrapping round to a huge number.
    const uint64_t self = total > level.callee_usec ? total - level.callee_usec : 0;
    // The caller is charged with the full total, not the own time, because the total already
    // includes deeper calls. Each level thus needs to know of its direct callees only.
    if (_debug_call_stack_pos > 0) {
        _call_stack[_debug_call_stack_pos - 1].callee_usec += total;
    }
    const VXScriptFunction *function = level.function;
    FunctionProfile *profile = profiles->getptr(function);
    // The address alone does not identify a function, since a new one may be made where a freed
    // one was. A different name, source or line replaces the entry with zeroed counters.
    if (!profile || profile->name != function->name || profile->source != function->source ||
        profile->line != function->initial_line) {
        FunctionProfile fresh;
        fresh.name = function->name;
        fresh.source = function->source;
        fresh.line = function->initial_line;
        fresh.signature = String(function->source) + "::" + itos(function->initial_line) + "::" + String(function->name);
        profiles->set(function, fresh);
        // Looked up again because set() stores its own copy, and the counts below must go into the
        // stored entry, not into fresh.
        profile = profiles->getptr(function);
    }
    profile->calls++;
    // Recursive calls each add their own total, so the total of a recursive function can exceed
    // the time that really passed. The own times do not overlap in this way.
    profile->total_usec += total;
    profile->self_usec += self;
    profile->frame_calls++;
    profile->frame_total_usec += total;
    profile->frame_self_usec += self;
}

// -- Breaks -----------------------------------------------------------------------------------------

void VXScriptLanguage::_line_hook(const VXScriptFunction *p_function, int p_line) {
    ScriptDebugger *debugger = ScriptDebugger::get_singleton();
    bool stop = false;
    // Lines count towards a step only at depth 0 or below. With one line left at depth 0, the next
    // line brings the count to 0 and stops; inside a call at depth 1 the count stays and the line
    // runs on.
    if (debugger->get_lines_left() > 0) {
        if (debugger->get_depth() <= 0) {
            debugger->set_lines_left(debugger->get_lines_left() - 1);
        }
        stop = debugger->get_lines_left() <= 0;
    }
    // The line number is tested first, on its own, so the source is compared only on lines where
    // some script has a breakpoint.
    if (!stop && debugger->is_breakpoint_line(p_line)) {
        stop = debugger->is_breakpoint(p_line, p_function->source);
    }
    if (stop) {
        // A finished step is reported with the same text as a breakpoint. debug_break compares
        // against this exact word, so the two must be changed together.
        debug_break("Breakpoint", true);
    }
    // Polled after any stop and on lines that did not stop as well, so the debugger gets its turn
    // while a script runs without breaks.
    debugger->poll_line();
}

// Answers whether the debugger was entered. Other threads are turned away because the levels
// describe the main thread's calls, and a stop elsewhere would show the wrong stack.
bool VXScriptLanguage::debug_break(const String &p_error, bool p_allow_continue) {
    ScriptDebugger *debugger = ScriptDebugger::get_singleton();
    if (!debugger || Thread::get_caller_id() != Thread::get_main_id()) {
        return false;
    }
    // A line of -1 means no load error is being shown, which makes the level queries below answer
    // from the recorded calls.
    _debug_parse_err_line = -1;
    _debug_parse_err_file = String();
    _debug_error = p_error;
    debugger->set_break_language(this);
    debugger->debug(this, p_allow_continue, p_error != "Breakpoint");
    return true;
}

// Shows a script that failed to load as a stack of a single level. While _debug_parse_err_line is
// 0 or more, the queries below give this file and line, with no function name, locals, members or
// instance. Continuing is not offered.
bool VXScriptLanguage::debug_break_parse(const String &p_file, int p_line, const String &p_error) {
    ScriptDebugger *debugger = ScriptDebugger::get_singleton();
    if (!debugger || Thread::get_caller_id() != Thread::get_main_id()) {
        return false;
    }
    _debug_parse_err_line = p_line;
    _debug_parse_err_file = p_file;
    _debug_error = p_error;
    debugger->set_break_language(this);
    debugger->debug(this, false, true);
    // The load error is shown only while the debugger holds it: afterwards the levels are the
    // running calls again (get_stack and print_debug read them).
    _debug_parse_err_line = -1;
    _debug_parse_err_file = String();
    return true;
}

// -- Levels -----------------------------------------------------------------------------------------

String VXScriptLanguage::debug_get_error() const {
    return _debug_error;
}

// A load error counts as one level even when calls are being recorded, and hides them until
// debug_break_parse resets the line.
int VXScriptLanguage::debug_get_stack_level_count() const {
    return _debug_parse_err_line >= 0 ? 1 : _debug_call_stack_pos;
}

// The check for a load error comes before the index check, here and in the queries below, because
// the single level shown then has no entry in _call_stack.
int VXScriptLanguage::debug_get_stack_level_line(int p_level) const {
    if (_debug_parse_err_line >= 0) {
        return _debug_parse_err_line;
    }
    ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, -1);
    // Read through the pointer, so this is the line the call stands at now, not the one it was
    // entered on.
    return *_call_stack[_level_index(p_level)].line;
}

String VXScriptLanguage::debug_get_stack_level_function(int p_level) const {
    if (_debug_parse_err_line >= 0) {
        return String();
    }
    ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, String());
    return _call_stack[_level_index(p_level)].function->name;
}

String VXScriptLanguage::debug_get_stack_level_source(int p_level) const {
    if (_debug_parse_err_line >= 0) {
        return _debug_parse_err_file;
    }
    ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, String());
    return _call_stack[_level_index(p_level)].function->source;
}

namespace {
// One row of the locals listing. It compares by order alone, so that sort() gives declaration
// order.
struct LiveLocal {
    int order = 0; // first declaration comes first
    StringName name;
    int slot = 0; // the innermost declaration's
    bool operator<(const LiveLocal &p_other) const { return order < p_other.order; }
};
} // namespace

// The locals live at p_line, in order of first declaration, each at its innermost slot.
static Vector<LiveLocal> debug_get_stack_member_state(const VXScriptFunction *p_function, int p_line) {
    // A name may be declared again in an inner block. Its slots form a stack with the innermost
    // last, while order stays that of the outermost declaration still open.
    struct Known {
        int order = 0;
        Vector<int> slots;
    };
    Map<StringName, Known> sdmap;
    int next_order = 0;
    for (const List<VXScriptFunction::ScopeEvent>::Element *E = p_function->scope_events.front(); E; E = E->next()) {
        const VXScriptFunction::ScopeEvent &sd = E->get();
        // Stopping at the first later event relies on the events being stored in line order.
        // Events on p_line itself are applied, so a local declared on the current line is already
        // listed.
        if (sd.line > p_line) {
            break;
        }
        if (sd.added) {
            Map<StringName, Known>::Element *K = sdmap.find(sd.identifier);
            if (!K) {
                K = sdmap.insert(sd.identifier, Known());
                K->get().order = next_order++;
            }
            K->get().slots.push_back(sd.pos);
        } else {
            // An exit without a matching entry is reported and skipped, since indexing the map
            // would create an empty entry whose last slot does not exist.
            ERR_CONTINUE(!sdmap.has(sd.identifier));
            Known &known = sdmap[sd.identifier];
            (void)known.slots.resize(known.slots.size() - 1); // a private buffer shrinks in place
            // The name goes with its last slot, so every entry left in the map has at least one
            // slot and the read of the last one below is valid. If the name is declared again
            // later, it takes a new place in the order.
            if (known.slots.empty()) {
                sdmap.erase(sd.identifier);
            }
        }
    }
    Vector<LiveLocal> live;
    for (const Map<StringName, Known>::Element *E = sdmap.front(); E; E = E->next()) {
        LiveLocal local;
        local.order = E->get().order;
        local.name = E->key();
        local.slot = E->get().slots[E->get().slots.size() - 1];
        live.push_back(local);
    }
    // The map is walked by its key, which says nothing of declaration order, hence the sort.
    live.sort();
    return live;
}

void VXScriptLanguage::debug_get_stack_level_locals(int p_level, List<String> *p_locals, List<Variant> *p_values,
                                                    int p_max_subitems, int p_max_depth) {
    (void)p_max_subitems, (void)p_max_depth;
    if (_debug_parse_err_line >= 0) {
        return;
    }
    ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
    ERR_FAIL_NULL(p_locals);
    ERR_FAIL_NULL(p_values);
    const CallLevel &level = _call_stack[_level_index(p_level)];
    // Which names are live comes from the function's scope events at the current line, while their
    // values come from the running call's stack.
    const Vector<LiveLocal> locals = debug_get_stack_member_state(level.function, *level.line);
    for (int i = 0; i < locals.size(); i++) {
        // A slot outside the function's stack is passed over, as reading it would go past the
        // memory the level points to.
        if (locals[i].slot < 0 || locals[i].slot >= level.function->stack_size) {
            continue;
        }
        // Names and values are appended together, so the two lists stay in step;
        // debug_parse_stack_level_expression pairs them by position.
        p_locals->push_back(locals[i].name);
        p_values->push_back(level.stack[locals[i].slot]);
    }
}

void VXScriptLanguage::debug_get_stack_level_members(int p_level, List<String> *p_members, List<Variant> *p_values,
                                                     int p_max_subitems, int p_max_depth) {
    (void)p_max_subitems, (void)p_max_depth;
    if (_debug_parse_err_line >= 0) {
        return;
    }
    ERR_FAIL_INDEX(p_level, _debug_call_stack_pos);
    ERR_FAIL_NULL(p_members);
    ERR_FAIL_NULL(p_values);
    const VXScriptInstance *instance = _call_stack[_level_index(p_level)].instance;
    // A level recorded without an instance has no members to show, which is not an error.
    if (!instance) {
        return;
    }
    // Holding a reference keeps the script, and with it the map being walked, alive during the
    // loop.
    const Ref<VXScript> script = instance->script;
    ERR_FAIL_COND(script.is_null());
    for (const Map<StringName, VXScript::MemberSlot>::Element *E = script->member_indices.front(); E; E = E->next()) {
        const int index = E->get().index;
        // The instance may hold fewer members than the script's map describes, so an index that
        // does not fit is left out of both lists.
        if (index < 0 || index >= instance->members.size()) {
            continue;
        }
        p_members->push_back(E->key());
        p_values->push_back(instance->members[index]);
    }
}

// Answers null for a load error, a bad level and a call without an instance alike, so callers must
// allow for null.
ScriptInstance *VXScriptLanguage::debug_get_stack_level_instance(int p_level) {
    if (_debug_parse_err_line >= 0) {
        return nullptr;
    }
    ERR_FAIL_INDEX_V(p_level, _debug_call_stack_pos, nullptr);
    return _call_stack[_level_index(p_level)].instance;
}

void VXScriptLanguage::debug_get_globals(List<String> *p_globals, List<Variant> *p_values, int p_max_subitems,
                                         int p_max_depth) {
    (void)p_max_subitems, (void)p_max_depth;
    ERR_FAIL_NULL(p_globals);
    ERR_FAIL_NULL(p_values);
    // Only what the project added (its autoloads): not the engine's classes, singletons and
    // constants, nor the language's own constants.
    Set<StringName> engine_constants;
    for (int i = 0; i < GlobalConstants::get_global_constant_count(); i++) {
        engine_constants.insert(GlobalConstants::get_global_constant_name(i));
    }
    // These are the names that public_constants() gives out. A constant added there must be added
    // here too, or it would be listed as one of the project's globals.
    static const char *const public_constants[] = {"PI", "TAU", "INF", "NAN"};
    for (const char *name : public_constants) {
        engine_constants.insert(name);
    }
    const Engine *engine = Engine::get_singleton();
    for (const Map<StringName, int>::Element *E = get_global_map().front(); E; E = E->next()) {
        // The filter goes by name: an engine class, a global or language constant, or an engine
        // singleton is left out whatever value the map holds for it.
        if (ClassDB::class_exists(E->key()) || engine_constants.has(E->key()) ||
            (engine && engine->has_singleton(E->key()))) {
            continue;
        }
        if (E->get() < 0 || E->get() >= global_array.size()) {
            continue;
        }
        const Variant &value = global_array[E->get()];
        // Catches native class wrappers by their value, for names that the checks above did not
        // recognise. The type is tested first so that only an object is cast.
        if (value.get_type() == Variant::OBJECT && Object::cast_to<VXScriptNativeClass>(value.operator Object *())) {
            continue;
        }
        p_globals->push_back(E->key());
        p_values->push_back(value);
    }
}

// The outcome is always text: the result turned into a string, or the message of a failed parse or
// run. During a load error there are no inputs and no base, yet an expression such as 1 + 2 can
// still be evaluated.
String VXScriptLanguage::debug_parse_stack_level_expression(int p_level, const String &p_expression,
                                                            int p_max_subitems, int p_max_depth) {
    // The level's locals, then the members they do not hide, as the expression's inputs; its
    // instance's object as the base that methods and `self` reach.
    List<String> names;
    List<Variant> values;
    debug_get_stack_level_locals(p_level, &names, &values, p_max_subitems, p_max_depth);
    List<String> member_names;
    List<Variant> member_values;
    debug_get_stack_level_members(p_level, &member_names, &member_values, p_max_subitems, p_max_depth);
    const List<Variant>::Element *V = member_values.front();
    for (const List<String>::Element *N = member_names.front(); N && V; N = N->next(), V = V->next()) {
        // The locals are already in the list, so a member of the same name is dropped, as the
        // local hides it in the script.
        if (!names.find(N->get())) {
            names.push_back(N->get());
            values.push_back(V->get());
        }
    }
    Vector<String> input_names;
    Array inputs;
    // The input names and values are matched by position: the name at index 2 belongs to the value
    // at index 2. Both loops stop at the shorter list.
    V = values.front();
    for (const List<String>::Element *N = names.front(); N && V; N = N->next(), V = V->next()) {
        input_names.push_back(N->get());
        ERR_FAIL_COND_V(inputs.push_back(V->get()) != OK, String());
    }
    Object *base = nullptr;
    // The level is checked again here because the two calls above return nothing to tell whether
    // it was valid. A bad level leaves the base null.
    if (_debug_parse_err_line < 0 && p_level >= 0 && p_level < _debug_call_stack_pos) {
        const VXScriptInstance *instance = _call_stack[_level_index(p_level)].instance;
        base = instance ? instance->owner : nullptr;
    }
    Ref<Expression> expression;
    expression.instance();
    if (expression->parse(p_expression, input_names) != OK) {
        return expression->get_error_text();
    }
    const Variant result = expression->execute(inputs, base, false);
    if (expression->has_execute_failed()) {
        return expression->get_error_text();
    }
    return result;
}

Vector<StackFrameInfo> VXScriptLanguage::debug_get_current_stack_info() {
    Vector<StackFrameInfo> frames;
    // The levels are written by the main thread as it runs, so another thread gets an empty list
    // instead of reading them while they change.
    if (!_call_stack || Thread::get_caller_id() != Thread::get_main_id()) {
        return frames;
    }
    // Walks from the top of the array down, so the innermost call comes first.
    for (int i = _debug_call_stack_pos - 1; i >= 0; i--) {
        StackFrameInfo frame;
        frame.file = _call_stack[i].function->source;
        frame.func = _call_stack[i].function->name;
        frame.line = *_call_stack[i].line;
        frames.push_back(frame);
    }
    return frames;
}

// -- Profiling --------------------------------------------------------------------------------------

void VXScriptLanguage::profiling_start() {
    if (!profiles) {
        profiles = memnew((HashMap<const VXScriptFunction *, FunctionProfile>));
    }
    // A new session starts from zero, even when the map remains from an earlier one.
    profiles->clear();
    profiling = true;
}

void VXScriptLanguage::profiling_stop() {
    // The entries are kept so that the totals can still be read afterwards. Calls still running at
    // this point are not counted, since _exit_level returns early.
    profiling = false;
}

// Fills at most p_info_max records and answers how many were written; the rest of the caller's
// array is untouched. Entries follow the map's order, so when the array is too small it is not the
// slowest functions that are kept.
int VXScriptLanguage::_collect_profiles(ProfileRecord *p_info_arr, int p_info_max, bool p_frame) const {
    if (!profiles || !p_info_arr) {
        return 0;
    }
    int written = 0;
    for (const VXScriptFunction *const *key = profiles->next(nullptr); key && written < p_info_max;
         key = profiles->next(key)) {
        const FunctionProfile &profile = *profiles->getptr(*key);
        // For frame data, a function that did not finish a call in the last whole frame is skipped
        // and takes up no record.
        if (p_frame && profile.last_calls == 0) {
            continue;
        }
        ProfileRecord &record = p_info_arr[written++];
        record.name = profile.signature;
        record.calls = p_frame ? profile.last_calls : profile.calls;
        record.total_usec = p_frame ? profile.last_total_usec : profile.total_usec;
        record.self_usec = p_frame ? profile.last_self_usec : profile.self_usec;
    }
    return written;
}

int VXScriptLanguage::profiling_get_accumulated_data(ProfileRecord *p_info_arr, int p_info_max) {
    return _collect_profiles(p_info_arr, p_info_max, false);
}

int VXScriptLanguage::profiling_get_frame_data(ProfileRecord *p_info_arr, int p_info_max) {
    return _collect_profiles(p_info_arr, p_info_max, true);
}

// Closes one frame of profiling, so it must run once per frame for the frame figures to mean what
// they say.
void VXScriptLanguage::frame() {
    // Done before the early return, so these trees are released whether or not profiling is on.
    _release_self_held_trees();
    if (!profiling || !profiles) {
        return;
    }
    for (const VXScriptFunction *const *key = profiles->next(nullptr); key; key = profiles->next(key)) {
        FunctionProfile &profile = *profiles->getptr(*key);
        // Copied first and zeroed after: 3 calls in this frame become last_calls 3, and the next
        // frame counts from 0. Readers therefore see a finished frame and not a half-counted one.
        profile.last_calls = profile.frame_calls;
        profile.last_total_usec = profile.frame_total_usec;
        profile.last_self_usec = profile.frame_self_usec;
        profile.frame_calls = profile.frame_total_usec = profile.frame_self_usec = 0;
    }
}

// -- Tools: text services -----------------------------------------------------------------------------
// They work on source text and parse trees only; nothing here touches a running script.

static const char *const flow_control_words[] = {
    "break", "continue", "elif", "else", "if", "for", "match", "pass", "return", "while",
};

// New scripts start from this; fill_template drops the type placeholders, so it carries no hints.
static const char *const script_template_text =
    "extends %BASE%\n"
    "\n"
    "\n"
    "# Declare member variables here. Examples:\n"
    "# var a%INT_TYPE% = 2\n"
    "# var b%STRING_TYPE% = \"text\"\n"
    "\n"
    "\n"
    "# Called when the node enters the scene tree for the first time.\n"
    "func _ready()%VOID_RETURN%:\n"
    "%TS%pass # Replace with function body.\n"
    "\n"
    "\n"
    "# Called every frame. 'delta' is the elapsed time since the previous frame.\n"
    "#func _process(delta%FLOAT_TYPE%)%VOID_RETURN%:\n"
    "#%TS%pass\n";

bool VXScriptLanguage::is_flow_control_word(const String &p_word) const {
    for (const char *word : flow_control_words) {
        if (p_word == word) {
            return true;
        }
    }
    return false;
}

void VXScriptLanguage::comment_delimiters(List<String> *p_delimiters) const {
    ERR_FAIL_NULL(p_delimiters);
    p_delimiters->push_back("#");
}

void VXScriptLanguage::string_delimiters(List<String> *p_delimiters) const {
    ERR_FAIL_NULL(p_delimiters);
    // Each entry is the opening and the closing mark with a space between them.
    p_delimiters->push_back("\"\"\" \"\"\"");
    p_delimiters->push_back("\" \"");
    p_delimiters->push_back("' '");
}

// The type placeholders become nothing, so "func _ready()%VOID_RETURN%:" turns into "func
// _ready():". Text without placeholders comes back unchanged, and %TS% follows the current
// indentation setting.
String VXScriptLanguage::fill_template(const String &p_template, const String &p_base_class_name) const {
    return p_template.replace("%INT_TYPE%", "")
        .replace("%STRING_TYPE%", "")
        .replace("%FLOAT_TYPE%", "")
        .replace("%VOID_RETURN%", "")
        .replace("%BASE%", p_base_class_name)
        .replace("%TS%", get_indentation());
}

Ref<Script> VXScriptLanguage::script_template(const String &p_class_name, const String &p_base_class_name) const {
    (void)p_class_name;
    Ref<VXScript> script;
    script.instance();
    script->set_source_code(fill_template(script_template_text, p_base_class_name));
    return script;
}

// Works on the script's own source in place, so a template supplied by the user may use the same
// placeholders as the built-in one.
void VXScriptLanguage::apply_template(const String &p_class_name, const String &p_base_class_name,
                                      const Ref<Script> &p_script) const {
    (void)p_class_name;
    ERR_FAIL_COND(p_script.is_null());
    p_script->set_source_code(fill_template(p_script->get_source_code(), p_base_class_name));
}

Ref<Script> VXScriptLanguage::new_script() const {
    Ref<VXScript> script;
    script.instance();
    return script;
}

// The error outputs are written only when parsing fails, and r_functions only when it succeeds.
// The caller may pass null for the list if it needs just the verdict.
bool VXScriptLanguage::validate(const String &p_script, int &r_line_error, int &r_col_error, String &r_test_error,
                                const String &p_path, List<String> *r_functions) const {
    VXScriptParser parser;
    if (parser.parse(p_script, p_path.get_base_dir(), true, p_path) != OK) {
        r_line_error = parser.get_error_line();
        r_col_error = parser.get_error_column();
        r_test_error = parser.get_error();
        return false;
    }
    const VXScriptParser::Node *root = parser.get_parse_tree();
    ERR_FAIL_NULL_V(root, false);
    ERR_FAIL_COND_V(root->type != VXScriptParser::Node::TYPE_CLASS, false);
    const VXScriptParser::ClassNode *cl = static_cast<const VXScriptParser::ClassNode *>(root);

    // By line, so the list reads in source order whatever order the parser kept.
    Map<int, String> by_line;
    // Instance and static functions are kept in separate lists by the parser; both go into the one
    // map under their line, which merges them.
    auto gather = [&by_line](const VXScriptParser::ClassNode *p_class, const String &p_prefix) {
        for (int i = 0; i < p_class->functions.size(); i++) {
            by_line[p_class->functions[i]->line] = p_prefix + String(p_class->functions[i]->name);
        }
        for (int i = 0; i < p_class->static_functions.size(); i++) {
            by_line[p_class->static_functions[i]->line] = p_prefix + String(p_class->static_functions[i]->name);
        }
    };
    gather(cl, String());
    // Covers the classes directly inside the script, with the class name in front. Classes nested
    // deeper are not listed.
    for (int i = 0; i < cl->subclasses.size(); i++) {
        gather(cl->subclasses[i], String(cl->subclasses[i]->name) + ".");
    }
    if (r_functions) {
        for (const Map<int, String>::Element *E = by_line.front(); E; E = E->next()) {
            // The format is name:line, for example "Inner.run:12" for a function of an inner
            // class.
            r_functions->push_back(E->value() + ":" + itos(E->key()));
        }
    }
    return true;
}

// Reads tokens instead of searching the text, so the word func inside a string or a comment does
// not match. The code need not parse as a whole, but a token error before the function ends the
// search with -1.
int VXScriptLanguage::locate_function(const String &p_function, const String &p_code) const {
    VXScriptTokenizerText tokenizer;
    tokenizer.set_source_text(p_code);
    int indent = 0;
    while (true) {
        const VXScriptTokenizer::TokenCode token = tokenizer.get_token();
        if (token == VXScriptTokenizer::TK_ERROR || token == VXScriptTokenizer::TK_EOF) {
            return -1;
        }
        if (token == VXScriptTokenizer::TK_NEWLINE) {
            // The indent of the latest line start is kept until the next one, so a func further
            // along the line, as after static, is still judged by its line. Indented functions,
            // such as those of inner classes, are passed over.
            indent = tokenizer.get_token_line_indent();
        } else if (token == VXScriptTokenizer::TK_FUNC && indent == 0 &&
                   tokenizer.get_token(1) == VXScriptTokenizer::TK_IDENTIFIER) {
            // The name is peeked at one token ahead without advancing, so the line answered below
            // is that of the func word.
            if (String(tokenizer.get_token_identifier(1)) == p_function) {
                return tokenizer.get_token_line();
            }
        }
        tokenizer.advance();
    }
}

String VXScriptLanguage::function_stub(const String &p_class, const String &p_name,
                                       const PoolStringArray &p_args) const {
    (void)p_class;
    String stub = "func " + p_name + "(";
    for (int i = 0; i < p_args.size(); i++) {
        if (i > 0) {
            stub += ", ";
        }
        // An argument given as "amount:int" is written as "amount"; one without a colon is kept
        // whole.
        stub += p_args[i].get_slicec(':', 0); // the name without its type
    }
    return stub + "):\n" + get_indentation() + "pass # Replace with function body.\n";
}

// Both ends of the range are counted from 0 and included. Only relative widths matter: a line's
// new indent is the number of open blocks times the current indentation, whatever mix of spaces
// and tabs it had. A tab counts as one character of width.
void VXScriptLanguage::reindent_code(String &p_code, int p_from_line, int p_to_line) const {
    Vector<String> lines = p_code.split("\n");
    const String indentation = get_indentation();
    // The widths of the open blocks, innermost last. Every line before the range shapes it too, so
    // a range that starts inside a block is indented as that block.
    Vector<int> widths;
    for (int i = 0; i < lines.size() && i <= p_to_line; i++) {
        const String &line = lines[i];
        int width = 0;
        while (width < line.length() && (line[width] == ' ' || line[width] == '\t')) {
            width++;
        }
        const String content = line.substr(width).strip_edges();
        // Skipping these also keeps a comment at the left margin from closing the blocks around
        // it.
        if (content.empty() || content[0] == '#') {
            continue; // blank lines and comments keep their text and open no block
        }
        const int top = widths.empty() ? 0 : widths[widths.size() - 1];
        // A wider line opens one block however much wider it is. Widths 0, 4, 12 give levels 0, 1,
        // 2.
        if (width > top) {
            widths.push_back(width);
        } else if (width < top) {
            while (!widths.empty() && widths[widths.size() - 1] > width) {
                (void)widths.resize(widths.size() - 1); // a private buffer shrinks in place
            }
            // A line that falls between two open widths gets a level of its own: with 4 and 8
            // open, a width of 6 closes 8 and opens 6, so it lands at level 2. A return to width 0
            // closes them all.
            if (!widths.empty() && widths[widths.size() - 1] != width) {
                widths.push_back(width);
            }
        }
        // Lines before the range have only shaped the widths so far; their text is left as it was.
        if (i >= p_from_line) {
            String indented;
            for (int level = 0; level < widths.size(); level++) {
                indented += indentation;
            }
            // Text with Windows line ends keeps them on the lines it rewrites.
            lines.write[i] = indented + content + (line.ends_with("\r") ? "\r" : "");
        }
    }
    p_code = String("\n").join(lines);
}

// The names here are repeated in debug_get_globals, which uses them to keep these constants out of
// its listing.
void VXScriptLanguage::public_constants(List<Pair<String, Variant>> *p_constants) const {
    ERR_FAIL_NULL(p_constants);
    p_constants->push_back(Pair<String, Variant>("PI", Math_PI));
    p_constants->push_back(Pair<String, Variant>("TAU", Math_TAU));
    p_constants->push_back(Pair<String, Variant>("INF", Math_INF));
    p_constants->push_back(Pair<String, Variant>("NAN", Math_NAN));
}
