#ifndef VEXEL_OS_H
#define VEXEL_OS_H

// The operating-system layer: one object per process, reached through OS::get_singleton. The
// engine asks it for clocks and sleeps, the command line, processes and libraries, folders,
// window and screen facts, input devices, dialogs and logging.
//
// The platform derives from OS and overrides by name. Every operation has a body here so that the
// core (and its tests) runs without a platform: most answer as a device without a window, a
// screen, a keyboard or a battery would. The operations a platform is expected to implement
// (marked "platform" below) answer neutrally here (nothing, an empty value or ERR_UNAVAILABLE),
// except the clock, calendar and sleep, which read the C library as the POSIX layer does.
//
// Sections: value types; construction, logging and fields; start-up and main loop; menus, input
// and clipboard; video and screens; window; libraries and processes; dates and clocks; virtual
// keyboard and cursor; resources and memory; folders; power, devices and dialogs.
//
// Threads: the OS object takes no lock. print/printerr may be called from any thread (the loggers
// take none either); everything else belongs to the main thread.

#include "core/variant/array.h"
#include "core/io/logger.h"
#include "core/templates/list.h"
#include "core/math/rect2.h"
#include "core/math/vector2.h"
#include "core/string/ustring.h"
#include "core/variant/variant.h"
#include "core/templates/vector.h"

class MainLoop;
class Mutex;
class Object;

class OS {
    static OS *singleton; // the live OS; null before construction and after destruction

public:
    typedef int64_t ProcessID;
    // The platform-independent features a server registration adds to has_feature.
    typedef bool (*HasServerFeatureCallback)(const String &p_feature);
    // The audio layer's driver table: the name of driver p_driver, or null (after reporting) when
    // there is none at that index.
    typedef const char *(*AudioDriverNameCallback)(int p_driver);

    // The personal folders get_system_dir answers; values are part of the script interface.
    enum SystemDir {
        SYSTEM_DIR_DESKTOP,
        SYSTEM_DIR_DCIM,
        SYSTEM_DIR_DOCUMENTS,
        SYSTEM_DIR_DOWNLOADS,
        SYSTEM_DIR_MOVIES,
        SYSTEM_DIR_MUSIC,
        SYSTEM_DIR_PICTURES,
        SYSTEM_DIR_RINGTONES,
    };
    // What get_power_state answers.
    enum PowerState {
        POWERSTATE_UNKNOWN,
        POWERSTATE_ON_BATTERY,
        POWERSTATE_NO_BATTERY,
        POWERSTATE_CHARGING,
        POWERSTATE_CHARGED,
    };

    struct Date {
        int32_t year = 0;
        int32_t month = 0;   // 1 to 12
        int32_t day = 0;     // 1 to 31
        int32_t weekday = 0; // 0 = Sunday
        bool dst = false;    // daylight saving time in force
    };
    struct Time {
        int32_t hour = 0;
        int32_t minute = 0;
        int32_t second = 0;
    };
    struct TimeZoneInfo {
        int32_t bias = 0; // minutes east of UTC (330 for UTC+05:30, -300 for UTC-05:00)
        String name;      // the zone's abbreviation ("CET"); empty when unknown
    };
    // A window mode; start-up fills one from the "display/window/..." settings.
    struct VideoMode {
        int32_t width = 0;
        int32_t height = 0;
        bool fullscreen = false;
        bool resizable = false;
        bool borderless_window = false;
        bool maximized = false; // start-up leaves it false
        bool always_on_top = false;
        bool use_vsync = false;
        bool vsync_via_compositor = false;
        bool layered = false; // per-pixel transparency
    };

private:
    String _execpath;            // set by set_cmdline
    List<String> _cmdline;       // set by set_cmdline
    bool _keep_screen_on = true; // kept for platforms that honour it
    bool _low_processor_usage_mode = false;
    int32_t _low_processor_usage_mode_sleep_usec = 10000; // per frame while in that mode
    bool _reserved_flag_1 = false;                        // reserved_hook_3 stores it
    bool _verbose_stdout = false;                         // "-v" / "--verbose"
    bool _debug_stdout = false;                           // "-d" / "--debug"
    String _local_clipboard;
    String _local_clipboard_primary;
    uint64_t _splash_tick_msec = 0; // get_ticks_msec when the boot splash was shown; 0 before
    bool _reserved_flag_2 = false;  // reserved_hook_6 stores it
    int32_t _exit_code = 0;
    bool _is_custom_exit_code = false; // set_exit_code was called (even with 0)
    int32_t _screen_orientation = 0;
    bool _allow_hidpi = false;
    bool _allow_layered = false;
    bool _use_vsync = false;
    bool _vsync_via_compositor = false;
    bool _delta_smoothing = false;
    void *_stack_bottom = nullptr;      // a local's address in the constructor: near the entry's stack bottom
    CompositeLogger *_logger = nullptr; // owned; never null between construction and destruction
    bool _restart_on_exit = false;
    List<String> _restart_commandline;
    bool _update_pending = false;
    HasServerFeatureCallback _has_server_feature_callback = nullptr; // null until the server registration
    int32_t _render_thread_mode = 1;
    float _refresh_rate_fallback = -1.0f; // what get_screen_refresh_rate answers without a screen

    static AudioDriverNameCallback _audio_driver_name_callback; // null until the audio layer exists

protected:
    // The ticks origin: the raw monotonic clock at construction, in microseconds.
    uint64_t _ticks_start = 0;

public:
    static OS *get_singleton() { return singleton; }

    // -- Logging ----------------------------------------------------------------------------------

    // Hand the format and the arguments to the logger, as ordinary text and as error text. The
    // loggers apply the print switches; nothing is filtered here.
    void print(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
    void printerr(const char *p_format, ...) __attribute__((format(printf, 2, 3)));
    // One error report through the logger (the error macros' path).
    void print_error(const char *p_function, const char *p_file, int p_line, const char *p_code,
                     const char *p_rationale, Logger::ErrorType p_type = Logger::ERR_ERROR);

    // Deletes the current logger and takes ownership of p_logger.
    void set_logger(CompositeLogger *p_logger);
    // Appends p_logger (owned from now on) to the composite logger; without one, a new composite
    // holding only p_logger becomes the logger.
    void add_logger(Logger *p_logger);

    // -- Fields -----------------------------------------------------------------------------------

    uint64_t get_splash_tick_msec() const { return _splash_tick_msec; }
    void set_splash_tick_msec(uint64_t p_msec) { _splash_tick_msec = p_msec; }
    bool is_stdout_verbose() const { return _verbose_stdout; }
    void set_stdout_verbose(bool p_verbose) { _verbose_stdout = p_verbose; }
    bool is_stdout_debug() const { return _debug_stdout; }
    void set_stdout_debug(bool p_debug) { _debug_stdout = p_debug; }
    bool is_hidpi_allowed() const { return _allow_hidpi; }
    void set_hidpi_allowed(bool p_allowed) { _allow_hidpi = p_allowed; }
    bool is_layered_allowed() const { return _allow_layered; }
    void set_layered_allowed(bool p_allowed) { _allow_layered = p_allowed; }
    // Stores the flag, then lets the platform apply it.
    void set_use_vsync(bool p_enable);
    bool is_vsync_enabled() const { return _use_vsync; }
    void set_vsync_via_compositor(bool p_enable) { _vsync_via_compositor = p_enable; }
    bool is_vsync_via_compositor_enabled() const { return _vsync_via_compositor; }
    void set_delta_smoothing(bool p_enable) { _delta_smoothing = p_enable; }
    bool is_delta_smoothing_enabled() const { return _delta_smoothing; }
    // Read by the process entry at exit: it then runs the executable again with these arguments.
    void set_restart_on_exit(bool p_restart, const List<String> &p_restart_arguments = List<String>());
    bool is_restart_on_exit_set() const { return _restart_on_exit; }
    List<String> get_restart_on_exit_arguments() const { return _restart_commandline; }
    int get_render_thread_mode() const { return _render_thread_mode; }
    void set_render_thread_mode(int p_mode) { _render_thread_mode = p_mode; }
    void set_has_server_feature_callback(HasServerFeatureCallback p_callback) {
        _has_server_feature_callback = p_callback;
    }
    // The audio layer installs its driver table here (null removes it).
    static void set_audio_driver_name_callback(AudioDriverNameCallback p_callback) {
        _audio_driver_name_callback = p_callback;
    }
    void *get_stack_bottom() const { return _stack_bottom; }

    uint64_t get_ticks_msec() const { return get_ticks_usec() / 1000; }
    // Sleeps p_msec milliseconds through delay_usec, in as many steps as the 32-bit microsecond
    // count needs: a long delay is never cut short by a wrapped product.
    void delay_msec(uint64_t p_msec) const;

    // True for get_name, this build's fixed tags ("release", "standalone", "64", "x86_64"), the
    // platform's own tags, the server's and the project's custom features; tested in that order.
    bool has_feature(const String &p_feature);

    // -- Start-up and main loop -------------------------------------------------------------------

    virtual void initialize_core() {}                                                             // platform
    virtual Error initialize(const VideoMode &p_desired, int p_video_driver, int p_audio_driver); // platform
    virtual void set_main_loop(MainLoop *p_main_loop) { (void)p_main_loop; }                      // platform
    virtual void delete_main_loop() {}                                                            // platform
    virtual void finalize() {}                                                                    // platform
    virtual void finalize_core() {}                                                               // platform
    // The executable path decoded from UTF-8 (p_execpath may be null: empty); a copy of the
    // arguments replaces the stored ones.
    virtual void set_cmdline(const char *p_execpath, const List<String> &p_args);
    virtual bool check_platform_feature(const String &p_feature) const; // platform

    // -- Menus, alerts, input and clipboard -------------------------------------------------------

    virtual void global_menu_add_item(const String &p_menu, const String &p_label, const Variant &p_signal,
                                      const Variant &p_meta) {
        (void)p_menu, (void)p_label, (void)p_signal, (void)p_meta;
    }
    virtual void global_menu_add_separator(const String &p_menu) { (void)p_menu; }
    virtual void global_menu_remove_item(const String &p_menu, int p_idx) { (void)p_menu, (void)p_idx; }
    virtual void global_menu_clear(const String &p_menu) { (void)p_menu; }
    virtual void alert(const String &p_alert, const String &p_title = "ALERT!"); // platform
    // One line of standard input without its end; "" when not blocking or at the end of input.
    virtual String get_stdin_string(bool p_block = true); // platform
    virtual void set_mouse_mode(int p_mode) { (void)p_mode; }
    virtual int get_mouse_mode() const { return 0; } // visible
    virtual void warp_mouse_position(const Point2 &p_to) { (void)p_to; }
    virtual Point2 get_mouse_position() const { return Point2(); }          // platform
    virtual int get_mouse_button_state() const { return 0; }                // platform
    virtual void set_window_title(const String &p_title) { (void)p_title; } // platform
    virtual void set_window_mouse_passthrough(const PoolVector2Array &p_region) { (void)p_region; }
    // The clipboards live in the process only, unless a platform overrides them.
    virtual void set_clipboard(const String &p_text) { _local_clipboard = p_text; }
    virtual String get_clipboard() const { return _local_clipboard; }
    // Asks the object's own get_clipboard, so an override of that alone stays consistent.
    virtual bool has_clipboard() const { return !get_clipboard().empty(); }
    virtual void set_clipboard_primary(const String &p_text) { _local_clipboard_primary = p_text; }
    virtual String get_clipboard_primary() const { return _local_clipboard_primary; }

    // -- Video and screens ------------------------------------------------------------------------

    virtual void set_video_mode(const VideoMode &p_video_mode, int p_screen = 0) {
        (void)p_video_mode, (void)p_screen;
    }                                                                                                // platform
    virtual VideoMode get_video_mode(int p_screen = 0) const { return (void)p_screen, VideoMode(); } // platform
    virtual void get_fullscreen_mode_list(List<VideoMode> *p_list, int p_screen = 0) const {
        (void)p_list, (void)p_screen;
    } // platform
    virtual int get_video_driver_count() const { return 2; }
    // "GLES2" for index 1, "GLES3" for every other index (negative ones included).
    virtual const char *get_video_driver_name(int p_driver) const { return p_driver == 1 ? "GLES2" : "GLES3"; }
    virtual int get_current_video_driver() const { return 0; } // platform
    virtual int reserved_hook_1() const { return 0; }
    virtual void reserved_hook_2() {}
    virtual int get_audio_driver_count() const { return 1; }
    // The audio layer's name for driver p_driver; "" after reporting when it has none there.
    virtual const char *get_audio_driver_name(int p_driver) const;
    virtual int get_tablet_driver_count() const { return 0; }
    virtual String get_tablet_driver_name(int p_driver) const { return (void)p_driver, ""; }
    virtual String get_current_tablet_driver() const { return ""; }
    virtual void set_current_tablet_driver(const String &p_driver) { (void)p_driver; }
    // MIDI needs a platform: each reports that it is unsupported here.
    virtual PoolStringArray get_connected_midi_inputs();
    virtual void open_midi_inputs();
    virtual void close_midi_inputs();
    virtual int get_screen_count() const { return 1; }
    virtual int get_current_screen() const { return 0; }
    virtual void set_current_screen(int p_screen) { (void)p_screen; }
    virtual Point2 get_screen_position(int p_screen = -1) const { return (void)p_screen, Point2(); }
    virtual Size2 get_screen_size(int p_screen = -1) const { return (void)p_screen, get_window_size(); }
    virtual int get_screen_dpi(int p_screen = -1) const { return (void)p_screen, 72; }
    virtual float get_screen_scale(int p_screen = -1) const { return (void)p_screen, 1.0f; }
    virtual float get_screen_max_scale() const { return 1.0f; }
    // -1.0 without a screen to ask.
    virtual float get_screen_refresh_rate(int p_screen = -1) const { return (void)p_screen, _refresh_rate_fallback; }

    // -- Window -----------------------------------------------------------------------------------

    virtual Point2 get_window_position() const { return Point2(); }
    virtual void set_window_position(const Point2 &p_position) { (void)p_position; }
    virtual Size2 get_max_window_size() const { return Size2(); }
    virtual Size2 get_min_window_size() const { return Size2(); }
    virtual Size2 get_window_size() const { return Size2(); } // platform
    virtual Size2 get_real_window_size() const { return get_window_size(); }
    virtual void set_min_window_size(const Size2 p_size) { (void)p_size; }
    virtual void set_max_window_size(const Size2 p_size) { (void)p_size; }
    virtual void set_window_size(const Size2 p_size) { (void)p_size; }
    virtual void set_window_fullscreen(bool p_enabled) { (void)p_enabled; }
    virtual bool is_window_fullscreen() const { return true; }
    virtual void set_window_resizable(bool p_enabled) { (void)p_enabled; }
    virtual bool is_window_resizable() const { return false; }
    virtual void set_window_minimized(bool p_enabled) { (void)p_enabled; }
    virtual bool is_window_minimized() const { return false; }
    virtual void set_window_maximized(bool p_enabled) { (void)p_enabled; }
    virtual bool is_window_maximized() const { return true; }
    virtual void set_window_always_on_top(bool p_enabled) { (void)p_enabled; }
    virtual bool is_window_always_on_top() const { return false; }
    virtual bool is_window_focused() const { return true; }
    virtual void request_attention() {}
    // Centres the real window on the current screen; nothing for a fullscreen window.
    virtual void center_window();
    virtual int64_t get_native_handle(int p_handle_type) { return (void)p_handle_type, 0; }
    virtual Rect2 get_window_safe_area() const { return Rect2(Point2(), get_window_size()); }
    virtual Array get_display_cutouts() const { return Array(); }
    virtual void set_borderless_window(bool p_borderless) { (void)p_borderless; }
    virtual bool get_borderless_window() { return false; }
    virtual bool get_window_per_pixel_transparency_enabled() const { return false; }
    virtual void set_window_per_pixel_transparency_enabled(bool p_enabled) { (void)p_enabled; }
    virtual void set_ime_active(const bool p_active) { (void)p_active; }
    virtual void set_ime_position(const Point2 &p_pos) { (void)p_pos; }
    virtual Point2 get_ime_selection() const { return Point2(); }
    virtual String get_ime_text() const { return String(); }

    // -- Libraries and processes ------------------------------------------------------------------

    virtual Error open_dynamic_library(const String &p_path, void *&p_library_handle,
                                       bool p_also_set_library_path = false) {
        (void)p_path, (void)p_library_handle, (void)p_also_set_library_path;
        return ERR_UNAVAILABLE;
    }
    virtual Error close_dynamic_library(void *p_library_handle) { return (void)p_library_handle, ERR_UNAVAILABLE; }
    virtual Error get_dynamic_library_symbol_handle(void *p_library_handle, const String &p_name,
                                                    void *&p_symbol_handle, bool p_optional = false) {
        (void)p_library_handle, (void)p_name, (void)p_symbol_handle, (void)p_optional;
        return ERR_UNAVAILABLE;
    }
    virtual void set_keep_screen_on(bool p_enabled) { _keep_screen_on = p_enabled; }
    virtual bool is_keep_screen_on() const { return _keep_screen_on; }
    virtual void set_low_processor_usage_mode(bool p_enabled) { _low_processor_usage_mode = p_enabled; }
    virtual bool is_in_low_processor_usage_mode() const { return _low_processor_usage_mode; }
    virtual void set_low_processor_usage_mode_sleep_usec(int p_usec) { _low_processor_usage_mode_sleep_usec = p_usec; }
    virtual int get_low_processor_usage_mode_sleep_usec() const { return _low_processor_usage_mode_sleep_usec; }
    virtual void reserved_hook_3(bool p_enabled) { _reserved_flag_1 = p_enabled; }
    virtual void set_update_pending(bool p_pending) { _update_pending = p_pending; }
    virtual bool is_update_pending(bool p_include_redraws = false) { return (void)p_include_redraws, true; }
    virtual String get_executable_path() const { return _execpath; }
    // Runs p_path with the arguments; blocking, waits and fills *r_pipe with its output (and
    // *r_exitcode); otherwise stores the child's id in *r_child_id.
    virtual Error execute(const String &p_path, const List<String> &p_arguments, bool p_blocking = true,
                          ProcessID *r_child_id = nullptr, String *r_pipe = nullptr, int *r_exitcode = nullptr,
                          bool p_read_stderr = false, Mutex *p_pipe_mutex = nullptr,
                          bool p_open_console = false);                                 // platform
    virtual Error kill(const ProcessID &p_pid) { return (void)p_pid, ERR_UNAVAILABLE; } // platform
    virtual int get_process_id() const { return -1; }
    virtual bool is_process_running(const ProcessID &p_pid) const { return (void)p_pid, false; } // platform
    // Only a handheld device vibrates: the base warns.
    virtual void vibrate_handheld(int p_duration_ms = 500);
    virtual Error shell_open(String p_uri) { return (void)p_uri, ERR_UNAVAILABLE; }
    virtual Error set_cwd(const String &p_cwd) { return (void)p_cwd, ERR_CANT_OPEN; }
    virtual bool has_environment(const String &p_var) const { return (void)p_var, false; }      // platform
    virtual String get_environment(const String &p_var) const { return (void)p_var, String(); } // platform
    virtual bool set_environment(const String &p_var, const String &p_value) const {            // platform
        (void)p_var, (void)p_value;
        return false;
    }
    virtual String get_name() const { return String(); } // platform ("Server" for the headless one)
    virtual List<String> get_cmdline_args() const { return _cmdline; }
    virtual String get_model_name() const { return "GenericDevice"; }
    virtual MainLoop *get_main_loop() const { return nullptr; } // platform
    virtual void yield() {}

    // -- Dates and clocks -------------------------------------------------------------------------

    // Today's date and the time of day, in local time or in UTC, from the C library's clock; all
    // fields 0 when the clock cannot be read.
    virtual Date get_date(bool p_utc = false) const;
    virtual Time get_time(bool p_utc = false) const;
    // The local time zone now (bias 0 and no name when the C library cannot tell).
    virtual TimeZoneInfo get_time_zone_info() const;
    // "YYYY-MM-DDTHH:MM:SS" then "Z" in UTC, else the zone as "+HHMM" or "-HHMM" (the sign kept for
    // zones less than an hour west of UTC, too).
    virtual String get_iso_date_time(bool p_utc = false) const;
    // Whole seconds since 1970-01-01 00:00:00 UTC, leap seconds not counted; 0 when the clock cannot
    // be read or reads before 1970.
    virtual uint64_t get_unix_time() const;
    virtual uint64_t get_system_time_secs() const { return 0; }
    virtual uint64_t get_system_time_msecs() const { return 0; }
    // Sleeps p_usec microseconds, resuming after signals until the whole time has passed.
    virtual void delay_usec(uint32_t p_usec) const;
    // The run loop's frame pacing, once per frame: the engine's fixed frame delay, then a sleep
    // that keeps frames at least the dynamic delay apart (the low-processor sleep, or 1 / target
    // frame rate, the larger). The target time stays within one dynamic delay of the clock.
    virtual void add_frame_delay(bool p_can_draw);
    // Microseconds of the raw monotonic clock since this OS object was made; never decreases.
    virtual uint64_t get_ticks_usec() const;
    virtual bool can_draw() const { return false; } // platform
    virtual bool is_userfs_persistent() const { return true; }
    virtual void disable_crash_handler() {}
    virtual bool is_crash_handler_disabled() const { return false; }
    virtual void initialize_debugging() {}

    // -- Virtual keyboard and cursor --------------------------------------------------------------

    virtual bool has_virtual_keyboard() const { return false; }
    virtual void show_virtual_keyboard(const String &p_existing_text, bool p_multiline = false) {
        (void)p_existing_text, (void)p_multiline;
    }
    virtual void hide_virtual_keyboard() {}
    virtual int get_virtual_keyboard_height() const { return 0; }
    virtual uint32_t keyboard_get_scancode_from_physical(uint32_t p_scancode) const { return p_scancode; }
    virtual void set_cursor_shape(int p_shape) { (void)p_shape; }
    virtual int get_cursor_shape() const { return 0; }
    // p_cursor: an image resource (null restores the system cursor) shown for cursor shape p_shape.
    virtual void set_custom_mouse_cursor(const Variant &p_cursor, int p_shape, const Vector2 &p_hotspot) {
        (void)p_cursor, (void)p_shape, (void)p_hotspot;
    }
    virtual bool is_ok_left_and_cancel_right() const { return false; }

    // -- Resources and memory ---------------------------------------------------------------------

    virtual void dump_memory_to_file(const char *p_file) { (void)p_file; }
    // Resource dumps exist only in debug builds: both warn.
    virtual void dump_resources_to_file(const char *p_file);
    virtual void print_resources_in_use(bool p_short = false);
    // One line "<text form> - <name> - <path>" per live resource, to p_to_file or printed when it
    // is empty. One listing to a file at a time.
    virtual void print_all_resources(String p_to_file = "");
    virtual uint64_t get_static_memory_usage() const { return 0; }
    virtual uint64_t get_static_memory_peak_usage() const { return 0; }
    virtual uint64_t get_dynamic_memory_usage() const { return 0; }
    virtual int64_t reserved_hook_4() const { return -1; }
    virtual String get_locale() const { return "en"; }
    // Position of a pack section inside the executable; 0 when the platform embeds none.
    virtual uint64_t get_embedded_pack_offset() const { return 0; }

    // -- Folders ----------------------------------------------------------------------------------

    virtual String get_vexel_dir_name() const { return "vexel"; }
    // p_dir_name made safe as one folder name (or, with p_allow_dir_separator, a relative path):
    // backslashes become "/", the ends lose white space and control characters, and each of
    // ": * ? \" < > |" (then ".." when separators are allowed, else "/") becomes "-".
    String get_safe_dir_name(const String &p_dir_name, bool p_allow_dir_separator = false) const;
    virtual String get_data_dir() const { return "."; }
    virtual String get_config_dir() const { return "."; }
    virtual String get_cache_dir() const { return "."; }
    virtual String reserved_hook_5() const { return "."; }
    virtual String get_platform_icon_path() const { return ""; }
    // Folder that "user://" stands for.
    virtual String get_user_data_dir() const { return "."; }
    // The project settings' resource path; "" before the settings exist.
    virtual String get_resource_dir() const;
    virtual String get_system_dir(int p_dir, bool p_shared_storage = true) const {
        (void)p_dir, (void)p_shared_storage;
        return ".";
    }
    virtual Error move_to_trash(const String &p_path) { return (void)p_path, FAILED; }
    virtual void reserved_hook_6(bool p_enabled) { _reserved_flag_2 = p_enabled; }
    virtual bool reserved_hook_7() const { return _reserved_flag_2; }
    // Whether the input singleton emulates touch from the mouse; false while there is none.
    virtual bool has_touchscreen_ui_hint() const;
    virtual void set_screen_orientation(int p_orientation) { _screen_orientation = p_orientation; }
    virtual int get_screen_orientation() const { return _screen_orientation; }
    virtual void allow_focus_from_process(ProcessID p_pid) { (void)p_pid; }
    virtual void move_window_to_foreground() {}
    virtual void reserved_hook_8() {}
    virtual void reserved_hook_9() {}
    virtual void reserved_hook_10() {}
    virtual void reserved_hook_11() {}
    virtual void set_native_icon(const String &p_filename) { (void)p_filename; }

    // -- Exit code, processors, power, devices and dialogs ----------------------------------------

    virtual int get_exit_code() const { return _exit_code; }
    // Marks the code as set, even when it equals the default 0.
    virtual void set_exit_code(int p_code) {
        _exit_code = p_code;
        _is_custom_exit_code = true;
    }
    virtual bool is_custom_exit_code() { return _is_custom_exit_code; }
    virtual int get_processor_count() const { return 1; }
    virtual String get_processor_name() const { return ""; }
    virtual int get_default_thread_pool_size() const { return get_processor_count(); }
    // No device identity here: reports and answers "", which callers take as "none".
    virtual String get_unique_id() const;
    virtual Error native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track) {
        (void)p_path, (void)p_volume, (void)p_audio_track, (void)p_subtitle_track;
        return FAILED;
    }
    virtual bool native_video_is_playing() const { return false; }
    virtual void native_video_pause() {}
    virtual void native_video_unpause() {}
    virtual void native_video_stop() {}
    virtual bool can_use_threads() const { return true; }
    // Console dialog: prints the title, the description and the numbered buttons, then reads
    // standard input until the answer is one of the numbers; queues p_callback(number) on p_obj
    // when both are given.
    virtual Error dialog_show(String p_title, String p_description, Vector<String> p_buttons, Object *p_obj,
                              String p_callback);
    // Console prompt: queues p_callback(true, answer) on p_obj, the answer being the default text
    // when the line read is empty. FAILED (reported) without an object or a callback.
    virtual Error dialog_input_text(String p_title, String p_description, String p_partial, Object *p_obj,
                                    String p_callback);
    virtual int get_latin_keyboard_variant() const { return 0; }
    virtual int keyboard_get_layout_count() const { return 0; }
    virtual int keyboard_get_current_layout() const { return -1; }
    virtual void keyboard_set_current_layout(int p_index) { (void)p_index; }
    virtual String keyboard_get_layout_language(int p_index) const { return (void)p_index, ""; }
    virtual String keyboard_get_layout_name(int p_index) const { return (void)p_index, ""; }
    virtual bool is_joy_known(int p_device) { return (void)p_device, true; }
    virtual String get_joy_guid(int p_device) const { return (void)p_device, "Default Joypad"; }
    virtual void set_run_context(int p_context) { (void)p_context; }
    virtual void apply_use_vsync(bool p_enable) { (void)p_enable; }
    virtual int get_power_state() { return 0; }
    virtual int get_power_seconds_left() { return -1; }
    virtual int get_power_percent_left() { return -1; }
    virtual void reserved_hook_12() {}
    virtual bool request_permission(const String &p_name) { return (void)p_name, true; }
    virtual bool request_permissions() { return true; }
    virtual PoolStringArray get_granted_permissions() const { return PoolStringArray(); }
    virtual void process_events_while_paused() {}

    // Becomes the singleton and installs a composite logger over a standard logger.
    OS();
    // Deletes the logger (and every logger it owns) and leaves the singleton.
    virtual ~OS();
    OS(const OS &) = delete;
    OS &operator=(const OS &) = delete;
};

#endif // VEXEL_OS_H
