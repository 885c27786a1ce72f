/*
 * Links the running program to a debugging host over TCP: it forwards prints, errors and custom
 * messages, sends profiler, monitor and object reports, and carries out the host's commands. The
 * hooks, on whatever thread they run, only fill queues under queue_lock; _flush_queues empties
 * them, and _send_message turns each message into length-prefixed values in the outbox. Commands
 * are read under packet_lock by poll_frame, poll_line and the break loop in debug. These call into
 * each other, so one thread takes packet_lock repeatedly, and where both locks are held
 * packet_lock comes first. Until connect_to_host succeeds, the hooks queue nothing.
 */
#include "scene/debugger/script_debugger_remote.h"

#include "core/config/engine.h"
#include "core/config/project_settings.h"
#include "core/io/ip.h"
#include "core/io/marshalls.h"
#include "core/io/multiplayer_api.h"
#include "core/io/resource_saver.h"
#include "core/os/input.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/templates/sort_array.h"
#include "scene/main/node.h"
#include "scene/main/scene_tree.h"
#include "scene/main/viewport.h"
#include "scene/resources/packed_scene.h"

ScriptDebuggerRemote::ResourceUsageFunc ScriptDebuggerRemote::resource_usage_hook = nullptr;

namespace {

// Falls back to the default when there is no settings singleton or the project lacks the key, so
// the constructor needs neither to be present.
int setting_or(const char *p_name, int p_default) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings || !settings->has_setting(p_name)) {
        return p_default;
    }
    return settings->get_setting(p_name);
}

// Puts the record with the larger total time first. The comparison is strict, as a sort order must
// be: of two equal records neither comes before the other.
struct TotalTimeGreater {
    bool operator()(const ProfileRecord *p_a, const ProfileRecord *p_b) const {
        return p_a->total_usec > p_b->total_usec;
    }
};

// Largest video memory first, then the lower id, so that entries of equal size keep a fixed order
// between requests. Sizes 4096, 1024 and 4096 with ids 9, 2 and 5 come out as ids 5, 9, 2.
struct VideoMemoryOrder {
    bool operator()(const VisualServer::ResourceUsageEntry &p_a, const VisualServer::ResourceUsageEntry &p_b) const {
        if (p_a.vram != p_b.vram) {
            return p_a.vram > p_b.vram;
        }
        return p_a.id.get_id() < p_b.id.get_id();
    }
};

// The profiles count microseconds while the host is sent seconds: 2500 becomes 0.0025.
double usec_to_seconds(uint64_t p_usec) {
    return double(p_usec) / 1000000.0;
}

} // namespace

// -- Construction and connection --------------------------------------------------------------------

ScriptDebuggerRemote::ScriptDebuggerRemote() {
    tcp_connection.instance();
    packet_stream.instance();
    Engine *engine = Engine::get_singleton();
    // May stay null; poll_frame tests it before it asks for monitors, and _send_monitors relies on
    // that test.
    performance_object = engine ? engine->get_singleton_object("Performance") : nullptr;

    // The limits are read before the handlers go in below, because _on_print and send_error_report
    // compare against them from the first report on.
    message_limit = setting_or("network/limits/debugger_stdout/max_messages_per_frame", 10);
    error_limit = setting_or("network/limits/debugger_stdout/max_errors_per_second", 100);
    warning_limit = setting_or("network/limits/debugger_stdout/max_warnings_per_second", 100);
    char_limit = setting_or("network/limits/debugger_stdout/max_chars_per_second", 2048);

    packet_stream->set_stream_peer(tcp_connection);

    // The handler keeps a bare pointer to this object, so the object must stay at its address
    // until the destructor takes the handler out again.
    print_hook.printfunc = _on_print;
    print_hook.userdata = this;
    add_print_handler(&print_hook);
    error_hook.errfunc = _on_error;
    error_hook.userdata = this;
    add_error_handler(&error_hook);

    // Allocated once: the reports then allocate nothing for their function data. A project may set
    // 0; the profiler then has no room and reports no functions.
    const int store_size = MAX(setting_or("debug/settings/profiler/max_functions", 16384), 0);
    (void)profile_entries.resize(store_size);
    (void)network_profile_entries.resize(MAX(setting_or("debug/settings/profiler/max_functions", 16384), 0));
    (void)profile_order.resize(profile_entries.size());
}

ScriptDebuggerRemote::~ScriptDebuggerRemote() {
    // The handlers go first: a print or an error raised during the rest of the teardown would
    // otherwise land in queues that are being cleared.
    remove_print_handler(&print_hook);
    remove_error_handler(&error_hook);
    frame_data.clear();
    multiplayer_api.unref();
    pending_output.clear();
    pending_messages.clear();
    pending_errors.clear();
    signature_indices.clear();
    packet_stream.unref();
    tcp_connection.unref();
    profile_entries.clear();
    profile_order.clear();
    network_profile_entries.clear();
}

// Without an OS singleton the time stands at 0, so the callers need no check of their own.
uint64_t ScriptDebuggerRemote::ticks_msec() const {
    const OS *os = OS::get_singleton();
    return os ? os->get_ticks_msec() : 0;
}

// The break loop sleeps 10 ms here when no command is waiting, which holds it to about 100 idle
// passes a second instead of a busy spin.
void ScriptDebuggerRemote::idle_wait() {
    OS *os = OS::get_singleton();
    if (os) {
        os->delay_usec(10000);
    }
}

// Blocks the calling thread until the connection stands or the waits run out. A literal address
// skips the resolver. If no address is found, no attempt is started, yet the status loop still
// goes through its waits before FAILED is returned.
Error ScriptDebuggerRemote::connect_to_host(const String &p_host, int p_port) {
    IP_Address address;
    if (p_host.is_valid_ip_address()) {
        address = IP_Address(p_host);
    } else if (IP::get_singleton()) {
        address = IP::get_singleton()->resolve_hostname(p_host, IP::TYPE_ANY);
    }
    // The port is narrowed to 16 bits below, where 65537 would silently turn into 1.
    ERR_FAIL_COND_V_MSG(p_port < 0 || p_port > 65535, FAILED, "Remote Debugger: Invalid port " + itos(p_port) + ".");
    if (address.is_valid()) {
        (void)tcp_connection->connect_to_host(address, uint16_t(p_port)); // a failure shows in the status
    }

    // The status is looked at before each wait, and a host that never answers costs 1 + 10 + 100 +
    // 3 * 1000 = 3111 ms in all.
    static const int waits_msec[] = {1, 10, 100, 1000, 1000, 1000};
    for (const int wait : waits_msec) {
        if (tcp_connection->get_status() == StreamPeerTCP::STATUS_CONNECTED) {
            print_verbose("Remote Debugger: Connected!");
            break;
        }
        print_verbose("Remote Debugger: Connection failed with status: '" + itos(tcp_connection->get_status()) +
                      "', retrying in " + itos(wait) + " msec.");
        OS *os = OS::get_singleton();
        if (os) {
            os->delay_usec(uint32_t(wait) * 1000);
        }
    }

    // A connection that comes up during the last wait has not been seen by the loop, so the status
    // is asked once more.
    if (tcp_connection->get_status() != StreamPeerTCP::STATUS_CONNECTED) {
        ERR_PRINT("Remote Debugger: Unable to connect. Status: " + itos(tcp_connection->get_status()) + ".");
        return FAILED;
    }
    packet_stream->set_stream_peer(tcp_connection);
    // The hooks test this flag and not the socket; until it is set they drop what is reported
    // instead of queueing it.
    host_connected = true;
    return OK;
}

void ScriptDebuggerRemote::set_multiplayer_api(const Ref<MultiplayerAPI> &p_api) {
    if (multiplayer_api != p_api) {
        multiplayer_api = p_api;
    }
}

// -- Message writing --------------------------------------------------------------------------------

bool ScriptDebuggerRemote::_is_connected() {
    // Besides answering, this refreshes host_connected, the copy that lets the hooks decide
    // without touching the socket.
    const bool connected = tcp_connection.is_valid() && tcp_connection->is_connected_to_host();
    host_connected = connected;
    return connected;
}

// True when a report must not be queued: there is no host, or this very thread is inside
// _flush_queues. Reports from other threads during a flush still queue. Callers hold queue_lock,
// under which the two flushing fields are written.
bool ScriptDebuggerRemote::_hooks_drop() const {
    return !host_connected || (flushing && flushing_thread == Thread::get_caller_id());
}

// The unsent bytes are thrown away with the connection: they may begin in the middle of a packet,
// which a new connection could not make sense of.
void ScriptDebuggerRemote::_lose_connection() {
    if (tcp_connection.is_valid()) {
        tcp_connection->disconnect_from_host();
    }
    host_connected = false;
    outbox.clear();
    outbox_sent = 0;
}

// Hands the socket as much as it takes now and keeps the rest for a later call, from the next
// _send_message or the next _poll_events. Bytes before outbox_sent have already gone. Any write
// error ends the connection.
void ScriptDebuggerRemote::_drain_outbox() {
    if (outbox_sent >= outbox.size()) {
        return;
    }
    if (!_is_connected()) {
        _lose_connection();
        return;
    }
    int sent = 0;
    const Error err = tcp_connection->put_partial_data(outbox.ptr() + outbox_sent, outbox.size() - outbox_sent, sent);
    if (err != OK) {
        _lose_connection();
        return;
    }
    outbox_sent += sent;
    if (outbox_sent >= outbox.size()) {
        outbox.clear();
        outbox_sent = 0;
    } else if (outbox_sent >= outbox.size() / 2) {
        // Move the rest to the front now and then, so the outbox does not only grow.
        const int left = outbox.size() - outbox_sent;
        // This waits until at least half has been sent, so a move never copies more bytes than
        // have gone out. With 1000 bytes and 600 sent, the last 400 go to the front and
        // outbox_sent returns to 0; with 300 sent nothing moves.
        uint8_t *w = outbox.ptrw();
        memmove(w, w + outbox_sent, left);
        (void)outbox.resize(left); // shrinking never fails
        outbox_sent = 0;
    }
}

// Writes a message as a run of packets, each behind a 4-byte length: the name, the number of
// values, then the values. A "stack_dump" of 3 levels is 5 packets. The bytes go into the outbox
// first, and a message either enters it whole or not at all, because the host counts packets to
// find where the next message starts. The callers hold packet_lock.
Error ScriptDebuggerRemote::_send_message(const String &p_name, const Array &p_values) {
    if (!_is_connected()) {
        return ERR_CONNECTION_ERROR;
    }
    // Everything measured first: the count packet must never promise a value that does not follow.
    const int count = p_values.size();
    Vector<Variant> values;
    ERR_FAIL_COND_V(values.resize(count + 2) != OK, ERR_OUT_OF_MEMORY);
    values.write[0] = p_name;
    values.write[1] = count;
    for (int i = 0; i < count; i++) {
        values.write[i + 2] = p_values[i];
    }
    Vector<int> sizes;
    ERR_FAIL_COND_V(sizes.resize(values.size()) != OK, ERR_OUT_OF_MEMORY);
    int64_t total = 0;
    for (int i = 0; i < values.size(); i++) {
        int len = 0;
        // A value that cannot be encoded or is too large becomes nil rather than being left out,
        // so the count stays right and the values after it keep their positions.
        if (encode_variant(values[i], nullptr, len, false) != OK || len > MAX_VALUE_SIZE) {
            values.write[i] = Variant();
            len = 4; // nil is its header alone
        }
        sizes.write[i] = len;
        total += 4 + len;
    }

    // Only bytes still to be sent count against the limit. Those before outbox_sent have gone and
    // merely wait for _drain_outbox to move them out.
    const int64_t waiting = int64_t(outbox.size()) - outbox_sent;
    if (waiting + total > OUTBOX_LIMIT) {
        messages_lost++; // the host has not read what came before: drop this one whole
        return ERR_BUSY;
    }
    // The old end is remembered so that each failure below can cut the outbox back to it, leaving
    // earlier messages untouched.
    const int start = outbox.size();
    if (outbox.resize(start + int(total)) != OK) {
        (void)outbox.resize(start);
        return ERR_OUT_OF_MEMORY;
    }
    uint8_t *w = outbox.ptrw() + start;
    for (int i = 0; i < values.size(); i++) {
        encode_uint32(uint32_t(sizes[i]), w);
        int written = 0;
        // The flags match those of the measuring pass, so the length written in front of the value
        // is the one that was computed there.
        const Error err = encode_variant(values[i], w + 4, written, false);
        if (err != OK || written != sizes[i]) {
            // The value changed between the two passes: nothing of the message goes out, and the
            // stream stays in step with what the host expects.
            (void)outbox.resize(start);
            ERR_FAIL_V_MSG(ERR_BUG, "Debugger message '" + p_name + "' changed while it was being written.");
        }
        w += 4 + sizes[i];
    }
    // By now the message is complete in the outbox, so a socket that takes only part of it loses
    // nothing: the rest follows in a later drain.
    _drain_outbox();
    return OK;
}

// Prepares a variable for the stack report. The value passes unchanged unless it is an object
// reference without an object, cannot be encoded or exceeds MAX_VALUE_SIZE; then nil stands in, so
// that the name still has a value beside it.
Variant ScriptDebuggerRemote::_variable_value(const Variant &p_value) {
    if (p_value.get_type() == Variant::OBJECT && !p_value.operator Object *()) {
        return Variant();
    }
    int len = 0;
    if (encode_variant(p_value, nullptr, len, true) != OK) {
        ERR_PRINT("Failed to encode variant.");
        return Variant(); // a partial size says nothing about what would be sent
    }
    if (len > MAX_VALUE_SIZE) {
        return Variant();
    }
    return p_value;
}

// A command shorter than expected yields nil for its absent arguments instead of an index past the
// end, so the command branches read arguments without checking the size.
Variant ScriptDebuggerRemote::_arg(const Array &p_command, int p_index) {
    return p_index < p_command.size() ? p_command[p_index] : Variant();
}

// On true, r_command is a non-empty array whose first element is a string, which is why the
// callers take cmd[0] as the command name unchecked. On false, r_command is left as it was.
bool ScriptDebuggerRemote::_read_command(Array &r_command) {
    // One pass: each check reports that the reader goes on with the next packet, and leaves it.
    do {
        Variant var;
        const Error err = packet_stream->get_var(var, false);
        ERR_CONTINUE(err != OK);
        ERR_CONTINUE(var.get_type() != Variant::ARRAY);
        const Array cmd = var;
        ERR_CONTINUE(cmd.size() == 0);
        ERR_CONTINUE(cmd[0].get_type() != Variant::STRING);
        r_command = cmd;
        return true;
    } while (false);
    return false;
}

// -- Break loop -------------------------------------------------------------------------------------

void ScriptDebuggerRemote::_send_stack_dump(ScriptLanguage *p_lang) {
    // Sends one dictionary per call level, in level order. The position in the list is the level
    // number that _send_stack_frame_vars accepts, since both index the language the same way; "id"
    // is 0 throughout.
    const int levels = p_lang->debug_get_stack_level_count();
    Array values;
    for (int i = 0; i < levels; i++) {
        Dictionary level;
        level["file"] = p_lang->debug_get_stack_level_source(i);
        level["line"] = p_lang->debug_get_stack_level_line(i);
        level["function"] = p_lang->debug_get_stack_level_function(i);
        level["id"] = 0;
        (void)values.push_back(level);
    }
    (void)_send_message("stack_dump", values);
}

// Answers with the locals, the members and the globals of one call level, or with nothing when the
// level is out of range or a list of names does not match its values.
void ScriptDebuggerRemote::_send_stack_frame_vars(ScriptLanguage *p_lang, const Array &p_command) {
    // The copy lets the command name be removed without changing the caller's array, leaving the
    // level as the single element.
    Array cmd = p_command.duplicate();
    cmd.remove(0);
    List<String> members, locals, globals;
    List<Variant> member_vals, local_vals, globals_vals;
    // One pass: a failed check reports that the loop goes on with the next command, and leaves.
    bool collected = false;
    do {
        ERR_CONTINUE(cmd.size() != 1);
        const int level = cmd[0];
        // The level comes from the host: the languages index their call levels without a check.
        const int level_count = p_lang->debug_get_stack_level_count();
        ERR_FAIL_INDEX(level, level_count);

        ScriptInstance *instance = p_lang->debug_get_stack_level_instance(level);
        if (instance) {
            // "self" is put in both lists before the language adds the members, so names and
            // values still pair up by position.
            members.push_back("self");
            member_vals.push_back(instance->get_owner());
        }
        p_lang->debug_get_stack_level_members(level, &members, &member_vals, -1, -1);
        // Names and values are paired by walking two lists side by side; unequal lengths would
        // leave entries without a partner, so the whole answer is given up.
        ERR_CONTINUE(members.size() != member_vals.size());
        p_lang->debug_get_stack_level_locals(level, &locals, &local_vals, -1, -1);
        ERR_CONTINUE(locals.size() != local_vals.size());
        p_lang->debug_get_globals(&globals, &globals_vals, -1, -1);
        ERR_CONTINUE(globals.size() != globals_vals.size());
        collected = true;
    } while (false);
    if (!collected) {
        return;
    }

    Array values;
    // Each group is its size followed by name and value in turn. Two locals, one member and no
    // globals give 2, name, value, name, value, 1, name, value, 0: nine values, from which the
    // host can tell where a group ends.
    const List<String> *names[] = {&locals, &members, &globals};
    const List<Variant> *vals[] = {&local_vals, &member_vals, &globals_vals};
    for (int part = 0; part < 3; part++) {
        (void)values.push_back(names[part]->size());
        const List<Variant>::Element *V = vals[part]->front();
        for (const List<String>::Element *N = names[part]->front(); N && V; N = N->next(), V = V->next()) {
            (void)values.push_back(N->get());
            (void)values.push_back(_variable_value(V->get()));
        }
    }
    (void)_send_message("stack_frame_vars", values);
}

// Holds the calling thread at a break and serves the host until a command lets the script go on or
// the host is gone. How far the script then runs is left in the lines-left and depth settings.
// Profiling commands that arrive in between are read and have no effect.
void ScriptDebuggerRemote::debug(ScriptLanguage *p_lang, bool p_can_continue, bool p_is_error_breakpoint) {
    ERR_FAIL_NULL(p_lang);
    // Skipping breakpoints covers ordinary stops only; a stop caused by an error still comes
    // through.
    if (breakpoints_skipped && !p_is_error_breakpoint) {
        return;
    }
    StreamPeerTCP *tcp_client = tcp_connection.ptr();
    ERR_FAIL_COND_MSG(!tcp_client->is_connected_to_host(), "Script Debugger failed to connect, but being used anyway.");

    // One stopped thread at a time talks to the host; the polls of other threads wait.
    MutexLock packets(packet_lock);
    OS *os = OS::get_singleton();
    if (focus_process_id != 0 && os) {
        os->allow_focus_from_process(focus_process_id);
    }

    Array enter;
    (void)enter.push_back(p_can_continue);
    (void)enter.push_back(p_lang->debug_get_error());
    (void)_send_message("debug_enter", enter);
    // The frame in which the script stood still would show the length of the stop, so poll_frame
    // leaves out the next per-frame report.
    skip_next_profile_frame = true;

    Input *input = Input::get_singleton();
    // A game may have captured or hidden the pointer, which would make the desktop unusable during
    // the stop. The mode is remembered here and put back after the loop.
    const Input::MouseMode mouse_mode = input ? input->get_mouse_mode() : Input::MOUSE_MODE_VISIBLE;
    if (input && mouse_mode != Input::MOUSE_MODE_VISIBLE) {
        input->set_mouse_mode(Input::MOUSE_MODE_VISIBLE);
    }

    while (true) {
        const uint64_t pass_start = os ? os->get_ticks_usec() : 0;
        // Flushed on every pass, so prints and errors from threads that are still running reach
        // the host while this one stands.
        _flush_queues();
        if (!_is_connected()) {
            // The host went away: nobody can ever resume the script, so it runs on.
            set_lines_left(-1);
            set_depth(-1);
            break;
        }

        if (packet_stream->get_available_packet_count() > 0) {
            Array cmd;
            // A rejected packet starts a new pass at once, without the wait or the redraw, so a
            // valid command behind it is not held up.
            if (!_read_command(cmd)) {
                continue;
            }
            const String command = cmd[0];
            if (command == "get_stack_dump") {
                _send_stack_dump(p_lang);
            } else if (command == "get_stack_frame_vars") {
                _send_stack_frame_vars(p_lang, cmd);
            } else if (command == "step") {
                // "step" and "next" both allow one more line and differ only in the depth, -1 here
                // and 0 for "next". "continue" sets both to -1, the same pair as when the host
                // goes away.
                set_lines_left(1);
                set_depth(-1);
                break;
            } else if (command == "next") {
                set_lines_left(1);
                set_depth(0);
                break;
            } else if (command == "continue") {
                set_lines_left(-1);
                set_depth(-1);
                if (os) {
                    os->move_window_to_foreground();
                }
                break;
            } else if (command == "break") {
                ERR_PRINT("Got break when already broke!");
                break;
            } else if (command == "save_node") {
                _save_node(ObjectID(_arg(cmd, 1).operator uint64_t()), _arg(cmd, 2));
            } else if (command != "start_profiling" && command != "stop_profiling" &&
                       command != "start_network_profiling" && command != "stop_network_profiling") {
                (void)_serve_shared_command(command, cmd);
            }
        } else {
            idle_wait();
            if (os) {
                // The main loop does not run during the stop, so window events are handled here.
                os->process_events_while_paused();
            }
        }

        // Keep the screen alive, so camera overrides show while the game stands still.
        VisualServer *vs = VisualServer::get_singleton();
        if (vs) {
            const uint64_t now = os ? os->get_ticks_usec() : 0;
            // The time of this pass in seconds, scaled below by the engine's time scale for the
            // draw. A pass of 10000 microseconds at scale 0.5 draws with 0.005.
            const double elapsed = double(now - pass_start) / 1000000.0;
            vs->sync();
            if (vs->has_changed(VisualServer::CHANGED_PRIORITY_ANY)) {
                const Engine *engine = Engine::get_singleton();
                vs->draw(true, elapsed * (engine ? engine->get_time_scale() : 1.0));
            }
        }
    }

    (void)_send_message("debug_exit", Array());
    // Restored only if it was changed above, so a pointer that was visible from the start is not
    // touched.
    if (input && mouse_mode != Input::MOUSE_MODE_VISIBLE) {
        input->set_mouse_mode(mouse_mode);
    }
}

// -- Polls and running-time commands ----------------------------------------------------------------

void ScriptDebuggerRemote::poll_frame() {
    // Held for the whole frame poll, so no other thread can put a message between the ones written
    // here or read a command meanwhile.
    MutexLock packets(packet_lock);
    _flush_queues();

    // The request is only noted elsewhere and sent from here, where packet_lock is held; the flag
    // is cleared so that it goes out once.
    if (kill_requested) {
        (void)_send_message("kill_me", Array());
        kill_requested = false;
    }

    const uint64_t now = uint32_t(ticks_msec());
    // Monitors go out when more than 1000 ms have passed since the last report, so the actual
    // spacing depends on the frame rate. The two network timers below work the same way with 200
    // and 100 ms.
    if (performance_object && now - last_monitor_ms > 1000) {
        last_monitor_ms = now;
        _send_monitors();
    }
    if (profiler_active) {
        // Uses up the mark left by debug. The flag is looked at only while profiling, so a stop
        // made before profiling began also costs the first report.
        if (skip_next_profile_frame) {
            skip_next_profile_frame = false;
        } else {
            _send_profiler_report(true);
        }
    }
    if (network_profiler_active) {
        if (now - last_bandwidth_ms > 200) {
            last_bandwidth_ms = now;
            _send_network_bandwidth_usage();
        }
        if (now - last_network_profile_ms > 100) {
            last_network_profile_ms = now;
            _send_network_profiling_data();
        }
    }
    // Reloading waits for this point because the command may be read by poll_line or the break
    // loop, in the middle of a running script. As commands are polled last, a request read in this
    // poll is served in the next one.
    if (reload_pending) {
        for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
            ScriptRegistry::get_language(i)->reload_all_scripts();
        }
        reload_pending = false;
    }
    _poll_events();
}

void ScriptDebuggerRemote::poll_line() {
    // Only the main thread reads commands: a script thread never waits on the host or the lock.
    if ((line_polls & 2047) == 0 && Thread::get_caller_id() == Thread::get_main_id()) {
        // Reached on every 2048th count, when the low 11 bits are zero: 0, 2048, 4096. This lets a
        // script that runs long within one frame still be interrupted by a "break" from the host.
        MutexLock packets(packet_lock);
        _poll_events();
    }
    line_polls++;
}

void ScriptDebuggerRemote::_poll_events() {
    MutexLock packets(packet_lock);
    // Drained even when there is nothing new to say, so the rest of a large message keeps moving
    // from poll to poll.
    _drain_outbox();
    while (_is_connected() && packet_stream->get_available_packet_count() > 0) {
        // Queued output goes out before each command is served, so the host sees what was printed
        // earlier ahead of the reply.
        _flush_queues();
        Array cmd;
        if (!_read_command(cmd)) {
            continue;
        }
        const String command = cmd[0];
        if (command == "break") {
            // Without a language to break in, the command is dropped. Otherwise debug runs its own
            // command loop inside this one, and the commands behind it are read there until the
            // script goes on.
            ScriptLanguage *lang = get_break_language();
            if (lang) {
                debug(lang, true, false);
            }
        } else if (command == "start_profiling") {
            _start_profiling(_arg(cmd, 1));
        } else if (command == "stop_profiling") {
            _stop_profiling();
        } else if (command == "start_network_profiling") {
            network_profiler_active = true;
        } else if (command == "stop_network_profiling") {
            network_profiler_active = false;
        } else {
            (void)_serve_shared_command(command, cmd);
        }
    }
}

// Serves the commands that mean the same while running and while stopped; _poll_events and the
// break loop come here after their own. Camera commands do nothing without a root viewport. False
// means that the name is unknown.
bool ScriptDebuggerRemote::_serve_shared_command(const String &p_name, const Array &p_command) {
    Viewport *root = scene_tree ? scene_tree->get_root() : nullptr;
    if (p_name == "request_scene_tree") {
        // Accepted, nothing to answer.
    } else if (p_name == "request_video_mem") {
        _send_video_memory_report();
    } else if (p_name == "inspect_object") {
        _send_object_report(ObjectID(_arg(p_command, 1).operator uint64_t()));
    } else if (p_name == "set_object_property") {
        set_object_property(ObjectID(_arg(p_command, 1).operator uint64_t()), _arg(p_command, 2),
                            _arg(p_command, 3));
    } else if (p_name == "override_camera_2D:set") {
        if (root) {
            root->set_canvas_transform_override_enabled(_arg(p_command, 1));
        }
    } else if (p_name == "override_camera_2D:transform") {
        if (root) {
            root->set_canvas_transform_override(_arg(p_command, 1));
        }
    } else if (p_name == "override_camera_3D:set") {
        if (root) {
            root->set_camera_override_enabled(_arg(p_command, 1));
        }
    } else if (p_name == "override_camera_3D:transform") {
        if (root) {
            // The arguments are the transform, the perspective flag, the size or field of view,
            // and the near and far distances. The third serves both projections, and the flag
            // decides how it is read.
            const bool perspective = _arg(p_command, 2);
            const float size_or_fov = _arg(p_command, 3);
            const float z_near = _arg(p_command, 4);
            const float z_far = _arg(p_command, 5);
            if (perspective) {
                root->set_camera_override_perspective(size_or_fov, z_near, z_far);
            } else {
                root->set_camera_override_orthogonal(size_or_fov, z_near, z_far);
            }
            root->set_camera_override_transform(_arg(p_command, 1));
        }
    } else if (p_name == "reload_scripts") {
        reload_pending = true;
    } else if (p_name == "breakpoint") {
        const StringName source = String(_arg(p_command, 1));
        const int line = _arg(p_command, 2);
        // The last argument chooses between adding and removing, so one command covers both
        // directions of a breakpoint change.
        if (_arg(p_command, 3).operator bool()) {
            add_breakpoint(line, source);
        } else {
            erase_breakpoint(line, source);
        }
    } else if (p_name == "set_skip_breakpoints") {
        breakpoints_skipped = _arg(p_command, 1);
    } else {
        return false; // read and dropped
    }
    return true;
}

// Each resource takes four values in a flat list, so two resources give eight and the host divides
// the count by four. Without a hook an empty list is still sent, so the request gets its answer.
void ScriptDebuggerRemote::_send_video_memory_report() {
    List<ResourceUsageEntry> usage;
    if (resource_usage_hook) {
        resource_usage_hook(&usage);
    }
    usage.sort_custom<VideoMemoryOrder>();
    Array values;
    for (const List<ResourceUsageEntry>::Element *E = usage.front(); E; E = E->next()) {
        (void)values.push_back(E->get().path);
        (void)values.push_back(E->get().type);
        (void)values.push_back(E->get().format);
        (void)values.push_back(E->get().vram);
    }
    (void)_send_message("message:video_mem", values);
}

// -- Output, error and message forwarding -----------------------------------------------------------

void ScriptDebuggerRemote::_advance_window(uint64_t p_now_ms) {
    // Adds the time since the previous report to the current window; the callers start a new
    // window once it passes 1000 ms. They hold queue_lock, as any thread may report.
    window_elapsed_ms += p_now_ms - window_last_ms;
    window_last_ms = p_now_ms;
}

// Queues a printed line, cut to what is left of the character allowance; nothing is sent from
// here, since a print may come from any thread. Kind 1 marks errors and the overflow notice, 0
// ordinary output.
void ScriptDebuggerRemote::_on_print(void *p_this, const String &p_string, bool p_error) {
    ScriptDebuggerRemote *self = static_cast<ScriptDebuggerRemote *>(p_this);
    const uint64_t now = self->ticks_msec();

    MutexLock lock(self->queue_lock);
    self->_advance_window(now);
    if (self->window_elapsed_ms > 1000) {
        self->window_elapsed_ms = 0;
        self->chars_in_window = 0;
    }

    String text = p_string;
    const int length = text.length();
    // With a limit of 2048 and 2000 characters used, a print of 100 has 48 left: it is cut to 48,
    // the count reaches 2048, and "[...]" and a notice are added. A further non-empty print in
    // that window finds 0 left and is dropped.
    const int allowed = MAX(self->char_limit - self->chars_in_window, 0);
    if (length > 0 && allowed == 0) {
        return;
    }
    if (allowed < length) {
        text = text.substr(0, allowed);
        self->chars_in_window += allowed;
    } else {
        self->chars_in_window += length;
    }
    const bool overflowed = self->chars_in_window >= self->char_limit;

    // Tested after the counting, so text that is dropped for lack of a host still uses up the
    // allowance.
    if (self->_hooks_drop()) {
        return;
    }
    if (overflowed) {
        text += "[...]";
    }
    OutputLine line;
    line.text = text;
    line.kind = p_error ? 1 : 0;
    self->pending_output.push_back(line);
    if (overflowed) {
        OutputLine notice;
        notice.text = "[output overflow, print less text!]";
        notice.kind = 1;
        self->pending_output.push_back(notice);
    }
}

void ScriptDebuggerRemote::_on_error(void *p_this, const char *p_func, const char *p_file, int p_line,
                                     const char *p_err, const char *p_descr, ErrorHandlerType p_type) {
    if (p_type == ERR_HANDLER_SCRIPT) {
        return; // the languages report these through the break loop
    }
    ScriptDebuggerRemote *self = static_cast<ScriptDebuggerRemote *>(p_this);
    Vector<StackFrameInfo> stack;
    // Takes the call stack of the first language that has one. The stack stays empty when no
    // script is running, and the error is then sent without frames.
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        stack = ScriptRegistry::get_language(i)->debug_get_current_stack_info();
        if (!stack.empty()) {
            break;
        }
    }
    self->send_error_report(String::utf8(p_func), String::utf8(p_file), p_line, String::utf8(p_err),
                            String::utf8(p_descr), p_type, stack);
}

// Splits a tick count, not a wall clock: 3723004 ms becomes 1 h, 2 min, 3 s and 4 ms. Hours are
// not wrapped at 24.
void ScriptDebuggerRemote::_time_of_day(uint64_t p_ticks_msec, ErrorRecord &r_record) {
    const uint32_t t = uint32_t(p_ticks_msec);
    r_record.hours = int(t / 3600000);
    r_record.minutes = int((t / 60000) % 60);
    r_record.seconds = int((t / 1000) % 60);
    r_record.milliseconds = int(t % 1000);
}

// Builds the complete record before taking queue_lock, so the lock is held only for the counting
// and the queueing. Errors and warnings have separate allowances, so a flood of one does not push
// out the other.
void ScriptDebuggerRemote::send_error_report(const String &p_func, const String &p_file, int p_line,
                                             const String &p_error, const String &p_descr, ErrorHandlerType p_type,
                                             const Vector<StackFrameInfo> &p_stack_info) {
    ErrorRecord record;
    record.error = p_error;
    record.description = p_descr;
    record.source_file = p_file;
    record.source_line = p_line;
    record.source_function = p_func;
    record.warning = p_type == ERR_HANDLER_WARNING;
    const uint64_t now = ticks_msec();
    _time_of_day(now, record);
    // Each frame becomes three consecutive values, file, function and line, so the length of the
    // callstack is three times the number of frames.
    for (int i = 0; i < p_stack_info.size(); i++) {
        (void)record.callstack.push_back(p_stack_info[i].file);
        (void)record.callstack.push_back(p_stack_info[i].func);
        (void)record.callstack.push_back(p_stack_info[i].line);
    }

    MutexLock lock(queue_lock);
    _advance_window(now);
    if (window_elapsed_ms > 1000) {
        window_elapsed_ms = 0;
        errors_in_window = 0;
        warnings_in_window = 0;
        errors_dropped = 0;
        warnings_dropped = 0;
        errors_announced = false;
        warnings_announced = false;
    }
    // Counted before the comparison below: with a limit of 100, records 1 to 100 are queued and
    // the 101st is the first dropped. Records that come without a host are counted too.
    if (record.warning) {
        warnings_in_window++;
    } else {
        errors_in_window++;
    }
    if (_hooks_drop()) {
        return;
    }
    if (record.warning) {
        if (warnings_in_window > warning_limit) {
            warnings_dropped++;
        } else {
            pending_errors.push_back(record);
        }
    } else if (errors_in_window > error_limit) {
        errors_dropped++;
    } else {
        pending_errors.push_back(record);
    }
}

void ScriptDebuggerRemote::send_custom_message(const String &p_name, const Array &p_data) {
    MutexLock lock(queue_lock);
    if (_hooks_drop()) {
        return;
    }
    // The limit applies to what is waiting between two flushes, since a flush empties the queue.
    // What exceeds it is only counted, and the next flush reports the number.
    if (pending_messages.size() >= message_limit) {
        messages_dropped++;
        return;
    }
    CustomMessage message;
    message.name = p_name;
    // Arrays share their contents on assignment, so a copy is queued; the caller may refill its
    // own before the flush.
    message.data = p_data.duplicate();
    pending_messages.push_back(message);
}

void ScriptDebuggerRemote::_flush_queues() {
    MutexLock packets(packet_lock);

    // The queues are taken whole under the lock and written without it: the writes may report,
    // and a reporter on another thread may be waiting for this lock under the handler list's.
    // What this thread raises while writing is dropped, so a failing write cannot feed itself.
    List<OutputLine> output;
    List<CustomMessage> messages;
    List<ErrorRecord> errors;
    {
        MutexLock lock(queue_lock);
        output = pending_output;
        pending_output.clear();
        // The notice joins the queue past the limit, which is harmless as the queue is taken and
        // emptied right below.
        if (messages_dropped > 0) {
            CustomMessage notice;
            notice.name = "Too many messages! " + itos(messages_dropped) + " messages were dropped.";
            pending_messages.push_back(notice);
            messages_dropped = 0;
        }
        messages = pending_messages;
        pending_messages.clear();
        // A notice is due once per window, at the first flush after a record was dropped, however
        // many were dropped before it.
        if (errors_dropped > 0 && !errors_announced) {
            ErrorRecord notice;
            notice.error = "TOO_MANY_ERRORS";
            notice.description = "Too many errors! Ignoring errors for up to 1 second.";
            _time_of_day(ticks_msec(), notice);
            pending_errors.push_back(notice);
            errors_announced = true;
        }
        if (warnings_dropped > 0 && !warnings_announced) {
            ErrorRecord notice;
            notice.error = "TOO_MANY_WARNINGS";
            notice.description = "Too many warnings! Ignoring warnings for up to 1 second.";
            notice.warning = true;
            _time_of_day(ticks_msec(), notice);
            pending_errors.push_back(notice);
            warnings_announced = true;
        }
        errors = pending_errors;
        pending_errors.clear();
        if (output.empty() && messages.empty() && errors.empty()) {
            return;
        }
        // Set only when there is something to write, and under queue_lock together with the
        // thread, so _hooks_drop on another thread never sees one without the other.
        flushing = true;
        flushing_thread = Thread::get_caller_id();
    }

    // Output goes first, then custom messages, then errors, whatever order they were raised in;
    // within each kind the order is kept. All lines share one message, while each error gets its
    // own.
    if (!output.empty()) {
        Array lines;
        for (const List<OutputLine>::Element *E = output.front(); E; E = E->next()) {
            Array line;
            (void)line.push_back(E->get().text);
            (void)line.push_back(E->get().kind);
            (void)lines.push_back(line);
        }
        (void)_send_message("output", lines);
    }
    for (const List<CustomMessage>::Element *E = messages.front(); E; E = E->next()) {
        (void)_send_message("message:" + E->get().name, E->get().data);
    }
    for (const List<ErrorRecord>::Element *E = errors.front(); E; E = E->next()) {
        const ErrorRecord &record = E->get();
        Array header;
        (void)header.push_back(record.hours);
        (void)header.push_back(record.minutes);
        (void)header.push_back(record.seconds);
        (void)header.push_back(record.milliseconds);
        (void)header.push_back(record.source_function);
        (void)header.push_back(record.source_file);
        (void)header.push_back(record.source_line);
        (void)header.push_back(record.error);
        (void)header.push_back(record.description);
        (void)header.push_back(record.warning);
        Array values;
        (void)values.push_back(header);
        (void)values.push_back(record.callstack.size());
        // The callstack follows its own length, which counts values and not frames: two frames
        // give a length of 6 and, with the header, a message of 8 values.
        for (int i = 0; i < record.callstack.size(); i++) {
            (void)values.push_back(record.callstack[i]);
        }
        (void)_send_message("error", values);
    }

    // Taken again because _hooks_drop reads the flag under this lock. From here on this thread's
    // reports are queued again.
    MutexLock lock(queue_lock);
    flushing = false;
}

// -- Profiler, monitors and network reports ---------------------------------------------------------

void ScriptDebuggerRemote::_start_profiling(int p_limit) {
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        ScriptRegistry::get_language(i)->profiling_start();
    }
    function_limit = p_limit;
    // The host learns function names once per session; clearing the indices makes a new session
    // send the names afresh, numbered from 0.
    signature_indices.clear();
    profiler_active = true;
    frame_seconds = idle_seconds = physics_seconds = physics_frame_seconds = 0;
    print_verbose("Starting profiling.");
}

void ScriptDebuggerRemote::_stop_profiling() {
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        ScriptRegistry::get_language(i)->profiling_stop();
    }
    profiler_active = false;
    // The languages have stopped counting by now, so the closing report holds their final
    // accumulated figures.
    _send_profiler_report(false);
    print_verbose("Ending profiling.");
}

// Keeps one entry per name, so a second call before the next per-frame report replaces the data
// instead of adding a row. That report empties the list.
void ScriptDebuggerRemote::add_profiler_frame_data(const StringName &p_name, const Array &p_data) {
    for (int i = 0; i < frame_data.size(); i++) {
        if (frame_data[i].name == p_name) {
            frame_data.write[i].name = p_name;
            frame_data.write[i].data = p_data;
            return;
        }
    }
    FrameDataEntry entry;
    entry.name = p_name;
    entry.data = p_data;
    frame_data.push_back(entry);
}

void ScriptDebuggerRemote::set_profiler_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
                                                    float p_physics_frame_time) {
    frame_seconds = p_frame_time;
    idle_seconds = p_idle_time;
    physics_seconds = p_physics_time;
    physics_frame_seconds = p_physics_frame_time;
}

// Gathers function records from all languages into one preallocated store, sorts them and sends
// the costliest. With p_for_frame it reports the last frame and the added frame data; without it,
// the accumulated totals alone.
void ScriptDebuggerRemote::_send_profiler_report(bool p_for_frame) {
    int gathered = 0;
    for (int i = 0; i < ScriptRegistry::get_language_count(); i++) {
        // Each language writes behind the previous one: with 16384 places and 300 written, the
        // next gets a pointer to place 300 and room for 16084.
        const int room = profile_entries.size() - gathered;
        if (room <= 0) {
            break; // full: the later languages have no room this time
        }
        ScriptLanguage *lang = ScriptRegistry::get_language(i);
        FunctionProfile *at = profile_entries.ptrw() + gathered;
        const int written = p_for_frame ? lang->profiling_get_frame_data(at, room)
                                        : lang->profiling_get_accumulated_data(at, room);
        // The returned count is held within the room offered, so the next write position cannot
        // leave the store.
        gathered += CLAMP(written, 0, room);
    }
    FunctionProfile *entries = profile_entries.ptrw();
    FunctionProfile **order = profile_order.ptrw();
    for (int i = 0; i < gathered; i++) {
        // Pointers are sorted instead of the records, so sorting moves no record and the store
        // keeps its layout.
        order[i] = &entries[i];
    }
    // The costliest functions are the ones worth showing when the limit cuts the list.
    if (gathered > 1) {
        SortArray<FunctionProfile *, TotalTimeGreater> sorter;
        sorter.sort(order, gathered);
    }
    // The host's limit cuts the sorted list: 300 gathered with a limit of 16 show 16. A negative
    // limit shows none.
    const int shown = MAX(MIN(gathered, function_limit), 0);

    uint64_t script_usec = 0;
    for (int i = 0; i < shown; i++) {
        const FunctionProfile *profile = order[i];
        if (!signature_indices.has(profile->name)) {
            // Taken before the insertion below, so it equals the old size and the names are
            // numbered 0, 1, 2 as they appear. The signature is sent ahead of the report, which
            // refers to functions by index only.
            const int index = signature_indices.size();
            Array sig;
            (void)sig.push_back(String(profile->name));
            (void)sig.push_back(index);
            (void)_send_message("profile_sig", sig);
            signature_indices[profile->name] = index;
        }
        // Self time is summed, because total time includes callees and would count them twice.
        // Functions cut off by the limit are not part of the sum.
        script_usec += profile->self_usec;
    }

    // Eight leading values, the last two being the counts of what follows: two values per frame
    // data entry, then four per function. Three entries and 16 functions make 8 + 6 + 64 = 78
    // values.
    Array values;
    const Engine *engine = Engine::get_singleton();
    (void)values.push_back(int64_t(engine ? engine->get_idle_frames() : 0));
    (void)values.push_back(frame_seconds);
    (void)values.push_back(idle_seconds);
    (void)values.push_back(physics_seconds);
    (void)values.push_back(physics_frame_seconds);
    (void)values.push_back(usec_to_seconds(script_usec));
    (void)values.push_back(p_for_frame ? frame_data.size() : 0);
    (void)values.push_back(shown);
    if (p_for_frame) {
        for (int i = 0; i < frame_data.size(); i++) {
            (void)values.push_back(String(frame_data[i].name));
            (void)values.push_back(frame_data[i].data);
        }
    }
    for (int i = 0; i < shown; i++) {
        const FunctionProfile *profile = order[i];
        (void)values.push_back(signature_indices[profile->name]);
        (void)values.push_back(int64_t(profile->calls));
        (void)values.push_back(usec_to_seconds(profile->total_usec));
        (void)values.push_back(usec_to_seconds(profile->self_usec));
    }
    (void)_send_message(p_for_frame ? "profile_frame" : "profile_total", values);
    if (p_for_frame) {
        frame_data.clear();
    }
}

void ScriptDebuggerRemote::_send_monitors() {
    bool valid = false;
    // The count comes from the object itself, so a monitor added there is reported without a
    // change here. The monitors travel as one array, a single value, in index order.
    const int count = performance_object->get("MONITOR_MAX", &valid);
    Array monitors;
    for (int i = 0; i < count; i++) {
        (void)monitors.push_back(performance_object->call("get_monitor", i));
    }
    Array values;
    (void)values.push_back(monitors);
    (void)_send_message("performance", values);
}

// The reports name the missing API as the host's tools expect: "multiplayer.is_null()".
void ScriptDebuggerRemote::_send_network_profiling_data() {
    const Ref<MultiplayerAPI> &multiplayer = multiplayer_api;
    ERR_FAIL_COND(multiplayer.is_null());
    (void)_send_message("network_profile", Array());
}

void ScriptDebuggerRemote::_send_network_bandwidth_usage() {
    const Ref<MultiplayerAPI> &multiplayer = multiplayer_api;
    ERR_FAIL_COND(multiplayer.is_null());
    Array values;
    (void)values.push_back(0);
    (void)values.push_back(0);
    (void)_send_message("network_bandwidth", values);
}

// -- Object inspection and live editing -------------------------------------------------------------

void ScriptDebuggerRemote::_send_object_report(ObjectID p_id) {
    // The id comes from the host and its object may have been freed since; the request then goes
    // unanswered.
    Object *obj = ObjectDB::get_instance(p_id);
    if (!obj) {
        return;
    }

    typedef Pair<PropertyInfo, Variant> PropertyDesc;
    List<PropertyDesc> properties;

    ScriptInstance *instance = obj->get_script_instance();
    if (instance && instance->get_script().is_valid()) {
        Map<const Script *, Set<StringName>> members;
        Map<const Script *, Map<StringName, Variant>> constants;
        const Ref<Script> own_script = instance->get_script();
        // A chain of bases that leads back to itself ends at the first repeat.
        for (Ref<Script> s = own_script; s.is_valid() && !members.has(s.ptr()); s = s->get_base_script()) {
            s->get_member_set(&members[s.ptr()]);
            s->fill_constant_map(constants[s.ptr()]);
        }
        for (const Map<const Script *, Set<StringName>>::Element *S = members.front(); S; S = S->next()) {
            const String prefix = S->key() == own_script.ptr() ? String() : S->key()->get_path().get_file() + "/";
            for (const Set<StringName>::Element *M = S->value().front(); M; M = M->next()) {
                Variant value;
                // A member that the instance cannot read is left out of the report.
                if (instance->get(M->get(), value)) {
                    const PropertyInfo pi(value.get_type(), "Members/" + prefix + String(M->get()));
                    properties.push_back(PropertyDesc(pi, value));
                }
            }
        }
        for (const Map<const Script *, Map<StringName, Variant>>::Element *S = constants.front(); S; S = S->next()) {
            const String prefix = S->key() == own_script.ptr() ? String() : S->key()->get_path().get_file() + "/";
            for (const Map<StringName, Variant>::Element *C = S->value().front(); C; C = C->next()) {
                const Variant &value = C->value();
                if (value.get_type() == Variant::OBJECT) {
                    // A freed object has no id left to show: it reads as nil.
                    Object *held = value;
                    const PropertyInfo pi(Variant::INT, "Constants/" + String(C->key()), PROPERTY_HINT_OBJECT_ID,
                                          "Object");
                    properties.push_back(PropertyDesc(pi, held ? Variant(int64_t(held->get_instance_id())) : Variant()));
                } else {
                    const PropertyInfo pi(value.get_type(), "Constants/" + prefix + String(C->key()));
                    properties.push_back(PropertyDesc(pi, value));
                }
            }
        }
    }

    if (Node *node = Object::cast_to<Node>(obj)) {
        if (node->is_inside_tree()) {
            // Put in front so that the node's path heads the list. A node outside the tree has no
            // path to give, so a fixed text takes its place.
            properties.push_front(PropertyDesc(PropertyInfo(Variant::NODE_PATH, "Node/path"), node->get_path()));
        } else {
            properties.push_front(PropertyDesc(PropertyInfo(Variant::STRING, "Node/path"), String("[Orphan]")));
        }
    } else if (Script *script = Object::cast_to<Script>(obj)) {
        Map<StringName, Variant> own_constants;
        script->fill_constant_map(own_constants);
        for (const Map<StringName, Variant>::Element *C = own_constants.front(); C; C = C->next()) {
            const Variant &value = C->value();
            if (value.get_type() == Variant::OBJECT) {
                const PropertyInfo pi(Variant::INT, "Constants/" + String(C->key()), PROPERTY_HINT_OBJECT_ID,
                                      "Object");
                properties.push_front(PropertyDesc(pi, value));
            } else {
                const PropertyInfo pi(value.get_type(), "Constants/" + String(C->key()));
                properties.push_front(PropertyDesc(pi, value));
            }
        }
    }

    List<PropertyInfo> engine_properties;
    obj->get_property_list(&engine_properties, true);
    for (const List<PropertyInfo>::Element *E = engine_properties.front(); E; E = E->next()) {
        // Categories hold no value of their own but are kept, as they give the host the headings
        // between the properties.
        if (E->get().usage & (PROPERTY_USAGE_EDITOR | PROPERTY_USAGE_CATEGORY)) {
            properties.push_back(PropertyDesc(E->get(), obj->get(E->get().name)));
        }
    }

    // Each value is measured as sent, and so is the running total: the whole array has to fit in
    // one packet, so values past that point go as nil, marked as too large.
    Array property_array;
    int64_t total = 0;
    for (const List<PropertyDesc>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &pi = E->get().first;
        Variant value = E->get().second;
        const Resource *res = Object::cast_to<Resource>(value.operator Object *());
        // A resource with a path goes as that path, which is short and means something on the
        // host's side.
        if (value.get_type() == Variant::OBJECT && res && !res->get_path().empty()) {
            value = res->get_path();
        }
        Array element;
        (void)element.push_back(pi.name);
        (void)element.push_back(int(pi.type));

        int len = 0;
        // Measured with the flags _send_message writes with. That function replaces an oversized
        // value by nil, and the property array is one such value, so without this accounting a
        // single large property could cost the host the entire list.
        const bool encodes = encode_variant(value, nullptr, len, false) == OK;
        int64_t element_size = 0;
        {
            // The element's own overhead: the array header, name, type, hint, hint string, usage.
            Array frame;
            (void)frame.push_back(pi.name);
            (void)frame.push_back(int(pi.type));
            (void)frame.push_back(int(pi.hint));
            (void)frame.push_back(pi.hint_string);
            (void)frame.push_back(int(pi.usage));
            int frame_len = 0;
            (void)encode_variant(frame, nullptr, frame_len, false);
            element_size = frame_len;
        }
        if (!encodes || len > MAX_VALUE_SIZE || total + element_size + len + 64 > MAX_VALUE_SIZE) {
            (void)element.push_back(int(PROPERTY_HINT_OBJECT_TOO_BIG));
            (void)element.push_back(String());
            (void)element.push_back(int(pi.usage));
            (void)element.push_back(Variant());
            // Four bytes for the nil. The element is charged with its original hint string
            // although an empty one is sent, so the total errs on the high side. The loop goes on,
            // as a smaller property may still fit.
            total += element_size + 4;
        } else {
            (void)element.push_back(int(pi.hint));
            (void)element.push_back(pi.hint_string);
            (void)element.push_back(int(pi.usage));
            (void)element.push_back(value);
            total += element_size + len;
        }
        (void)property_array.push_back(element);
    }

    Array values;
    (void)values.push_back(int64_t(p_id));
    (void)values.push_back(obj->get_class());
    (void)values.push_back(property_array);
    (void)_send_message("message:inspect_object", values);
}

// Sets a property under the name the object report gave it. An object that no longer exists is
// passed over silently.
void ScriptDebuggerRemote::set_object_property(ObjectID p_id, const String &p_path, const Variant &p_value) {
    Object *obj = ObjectDB::get_instance(p_id);
    if (!obj) {
        return;
    }
    String name = p_path;
    if (p_path.begins_with("Members/")) {
        // Only the last part is the member's name: "Members/speed" and "Members/base.gd/speed"
        // both become "speed". Paths without the "Members/" start are used as they are.
        const Vector<String> parts = p_path.split("/");
        name = parts[parts.size() - 1];
    }
    obj->set(name, p_value);
}

void ScriptDebuggerRemote::_save_node(ObjectID p_id, const String &p_path) {
    Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
    // Covers both an id with no object behind it and an object that is not a node.
    ERR_FAIL_COND(!node);
    Ref<PackedScene> scene;
    scene.instance();
    (void)scene->pack(node);
    (void)ResourceSaver::save(p_path, scene); // the host is told nothing either way
}
