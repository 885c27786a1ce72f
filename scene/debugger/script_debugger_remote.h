#ifndef VEXEL_SCRIPT_DEBUGGER_REMOTE_H
#define VEXEL_SCRIPT_DEBUGGER_REMOTE_H

// The debugger of "--remote-debug": the game connects over TCP to a debugger host, forwards its
// output, errors and custom messages under per-second limits, sends profiler frames and monitors,
// stops in a break loop that answers the host's stack and variable queries, and lets the host
// inspect and edit live objects.
//
// Wire: packets of a 4-byte little-endian length and one binary-encoded value (objects as ids).
// The host sends commands, each one packet holding an Array [name, arguments...]. The game sends
// messages, each a run of packets: the name, the count N of values that follow, then N values.
//
// Sections of the implementation: construction and connection; message writing (the outbox);
// break loop; polls and running-time commands; output, error and message forwarding; profiler,
// monitors and network reports; object inspection and live editing.
//
// Threads: the print and error hooks, send_custom_message and send_error_report may run on any
// thread; they only queue, under queue_lock. Every packet read and write (the polls, the break loop
// and the flush they call) happens under packet_lock, so two threads never interleave packets.
// The line poll reads commands on the main thread only: a script thread never waits on the host.
//
// A slow host never stalls the game: messages go whole into a bounded outbox that is written to
// the socket without blocking; a message that does not fit is dropped whole, never cut short.

#include "core/error/error_macros.h"
#include "core/io/packet_peer.h"
#include "core/io/stream_peer_tcp.h"
#include "core/object/script_language.h"
#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "core/string/print_string.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "servers/visual_server.h"

#include <atomic>

class MultiplayerAPI;
class SceneTree;

class ScriptDebuggerRemote : public ScriptDebugger {
public:
    // The most bytes one value may encode to: the 8 MiB packet buffer less the 4-byte count.
    static constexpr int MAX_VALUE_SIZE = 8 * 1024 * 1024 - 4;
    // Bytes a host that reads slowly (or not at all) may leave waiting; then messages are dropped.
    static constexpr int OUTBOX_LIMIT = 64 * 1024 * 1024;

    typedef VisualServer::ResourceUsageEntry ResourceUsageEntry;
    typedef void (*ResourceUsageFunc)(List<ResourceUsageEntry> *r_usage);
    // Fills the video memory report; null until start-up installs the visual server's.
    static ResourceUsageFunc resource_usage_hook;

    // One measured script function, as the languages fill them.
    typedef ProfileRecord FunctionProfile;

    struct NodeNetworkProfile {
        uint64_t node = 0; // instance id
        String node_path;
        int incoming_rpc = 0;
        int incoming_rset = 0;
        int outgoing_rpc = 0;
        int outgoing_rset = 0;
    };

private:
    struct OutputLine {
        String text;
        int kind = 0; // 0 ordinary output, 1 error output
    };
    struct CustomMessage {
        String name;
        Array data;
    };
    struct ErrorRecord {
        int hours = 0, minutes = 0, seconds = 0, milliseconds = 0; // engine running time
        String source_file;
        String source_function;
        int source_line = 0;
        String error;
        String description;
        bool warning = false;
        Array callstack; // file, function, line per level
    };
    struct FrameDataEntry {
        StringName name;
        Array data;
    };

    Vector<FunctionProfile> profile_entries;
    Vector<FunctionProfile *> profile_order;
    Vector<NodeNetworkProfile> network_profile_entries;
    Map<StringName, int> signature_indices; // announced with "profile_sig" this profiling run
    float frame_seconds = 0, idle_seconds = 0, physics_seconds = 0, physics_frame_seconds = 0;
    bool profiler_active = false;
    bool network_profiler_active = false;
    int function_limit = 16; // most functions per profiler report
    bool skip_next_profile_frame = false;
    bool reload_pending = false;

    Ref<StreamPeerTCP> tcp_connection;
    Ref<PacketPeerStream> packet_stream; // reads the host's commands
    uint64_t last_monitor_ms = 0, last_network_profile_ms = 0, last_bandwidth_ms = 0;
    Object *performance_object = nullptr; // not owned; null without a "Performance" singleton
    bool kill_requested = false;

    Mutex queue_lock; // the queues, their counters and the window below
    List<OutputLine> pending_output;
    List<CustomMessage> pending_messages;
    int message_limit = 10;
    int messages_dropped = 0; // since the last flush
    List<ErrorRecord> pending_errors;
    int error_limit = 100;
    int warning_limit = 100;
    int errors_dropped = 0, warnings_dropped = 0; // in the current window
    bool errors_announced = false, warnings_announced = false; // a drop notice went in this window
    int char_limit = 2048;
    int chars_in_window = 0, errors_in_window = 0, warnings_in_window = 0;
    uint64_t window_last_ms = 0, window_elapsed_ms = 0;

    int64_t focus_process_id = 0; // the host process allowed to take the focus; 0: none
    bool flushing = false;       // a flush is writing: the hooks drop what its own thread raises
    Thread::ID flushing_thread = 0; // the thread of that flush
    PrintHandlerList print_hook;
    uint32_t line_polls = 0;
    SceneTree *scene_tree = nullptr; // not owned
    Ref<MultiplayerAPI> multiplayer_api;
    ErrorHandlerList error_hook;
    Vector<FrameDataEntry> frame_data;
    bool breakpoints_skipped = false;

    // Packet reads and writes, the outbox with them. Taken before queue_lock, never after it.
    Mutex packet_lock;
    Vector<uint8_t> outbox; // framed packets not yet taken by the socket
    int outbox_sent = 0;    // of outbox, the bytes already written
    int messages_lost = 0;  // dropped whole because the outbox was full
    // Whether the host is still there, as the main thread last saw it; read by the hooks.
    std::atomic<bool> host_connected{false};

    // -- Messages
    // Sends the name, the count and the values; each value that fails to encode or is larger than
    // MAX_VALUE_SIZE goes as nil. The whole message enters the outbox or nothing of it does.
    // Call with packet_lock held.
    Error _send_message(const String &p_name, const Array &p_values);
    // Writes what the socket takes now; a failed write ends the connection.
    void _drain_outbox();
    void _lose_connection();
    // Asks the socket (packet_lock held) and records the answer for the hooks.
    bool _is_connected();
    // Whether the hooks drop what they are given (queue_lock held).
    bool _hooks_drop() const;
    // The variable rule: nil for a freed object or one whose full encoding fails or is too large.
    static Variant _variable_value(const Variant &p_value);
    // Reads one command; false (after a report) for a packet that is not [String, ...].
    bool _read_command(Array &r_command);
    // Element p_index of a command, nil past its end.
    static Variant _arg(const Array &p_command, int p_index);

    // -- Running-time and shared commands; true when the name was one of them.
    bool _serve_shared_command(const String &p_name, const Array &p_command);
    void _poll_events();
    void _send_video_memory_report();
    void _send_stack_dump(ScriptLanguage *p_lang);
    void _send_stack_frame_vars(ScriptLanguage *p_lang, const Array &p_command);

    // -- Forwarding
    void _advance_window(uint64_t p_now_ms); // queue_lock held
    void _flush_queues();                    // packet_lock held
    static void _on_print(void *p_this, const String &p_string, bool p_error);
    static void _on_error(void *p_this, const char *p_func, const char *p_file, int p_line, const char *p_err,
                          const char *p_descr, ErrorHandlerType p_type);
    static void _time_of_day(uint64_t p_ticks_msec, ErrorRecord &r_record);

    // -- Profiler
    void _start_profiling(int p_limit);
    void _stop_profiling();
    void _send_profiler_report(bool p_for_frame);
    void _send_monitors();
    void _send_network_profiling_data();
    void _send_network_bandwidth_usage();

    // -- Objects
    void _send_object_report(ObjectID p_id);
    void _save_node(ObjectID p_id, const String &p_path);

protected:
    // Engine clocks; tests replace them to drive the one-second window and the report timers.
    virtual uint64_t ticks_msec() const;
    // The time the break loop waits for a command when none is there.
    virtual void idle_wait();

public:
    // OK once connected; FAILED (reported) when the host cannot be reached within about 3.1 s.
    Error connect_to_host(const String &p_host, int p_port);
    virtual void set_breakpoints_skipped(bool p_skipped) { breakpoints_skipped = p_skipped; }
    bool is_breakpoints_skipped() const { return breakpoints_skipped; }
    void attach_scene_tree(SceneTree *p_tree) { scene_tree = p_tree; }
    void set_focus_process_id(int64_t p_pid) { focus_process_id = p_pid; }

    // Sets a property of a live object; "Members/..." paths name the member by their last part.
    // Nothing for an id that names no object.
    static void set_object_property(ObjectID p_id, const String &p_path, const Variant &p_value);

    void debug(ScriptLanguage *p_lang, bool p_can_continue = true, bool p_is_error_breakpoint = false) override;
    void poll_frame() override;
    void poll_line() override;
    void send_custom_message(const String &p_name, const Array &p_data) override;
    void send_error_report(const String &p_func, const String &p_file, int p_line, const String &p_error,
                           const String &p_descr, ErrorHandlerType p_type,
                           const Vector<StackFrameInfo> &p_stack_info) override;
    bool is_remote_debugger() const override { return true; }
    void request_kill() override { kill_requested = true; }
    void set_multiplayer_api(const Ref<MultiplayerAPI> &p_api) override;
    bool is_profiler_active() const override { return profiler_active; }
    void add_profiler_frame_data(const StringName &p_name, const Array &p_data) override;
    void begin_profiling() override {}
    void end_profiling() override {}
    void set_profiler_frame_times(float p_frame_time, float p_idle_time, float p_physics_time,
                                  float p_physics_frame_time) override;

    // Messages dropped whole because the host did not take the bytes before.
    int get_messages_lost() const { return messages_lost; }
    // Bytes waiting for the host.
    int get_outbox_size() const { return outbox.size() - outbox_sent; }

    ScriptDebuggerRemote();
    ~ScriptDebuggerRemote() override;
};

#endif // VEXEL_SCRIPT_DEBUGGER_REMOTE_H
