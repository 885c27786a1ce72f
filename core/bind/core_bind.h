#ifndef VEXEL_CORE_BIND_H
#define VEXEL_CORE_BIND_H

// The script-facing wrappers of the core services. Scripts see each class without its leading
// underscore (_File is File). A wrapper holds no state beyond the one engine object it may hold:
// it looks the core service up at call time, checks arguments, converts records into dictionaries
// and forwards. A wrapper that holds an object checks it at the start of each method and reports a
// fixed message with a neutral result when there is none.
//
// Registration: register_core_types registers _File, _Directory, _Thread, _Mutex, _Semaphore and
// JSONParseResult and creates the one _Marshalls and _JSON objects; register_core_singletons
// registers their classes and publishes them as "Marshalls" and "JSON".

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/object/reference.h"
#include "core/os/mutex.h"
#include "core/os/semaphore.h"
#include "core/os/thread.h"
#include "core/math/plane.h"
#include "core/math/rect2.h"
#include "core/math/vector3.h"
#include "core/templates/pool_vector.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

#include <atomic>
#include <pthread.h>

// -- Files --------------------------------------------------------------------------------------------

class _File : public Reference {
    VXCLASS(_File, Reference);

    FileAccess *f = nullptr; // owned; null while closed
    bool big_endian = false;

    void _release();

protected:
    static void _bind_methods();

public:
    enum ModeFlags : int {
        READ = 1,
        WRITE = 2,
        READ_WRITE = 3,
        WRITE_READ = 7,
    };

    enum CompressionMode : int {
        COMPRESSION_FASTLZ = 0,
        COMPRESSION_DEFLATE = 1,
        COMPRESSION_ZSTD = 2,
        COMPRESSION_GZIP = 3,
    };

    Error open_encrypted(const String &p_path, ModeFlags p_mode_flags, const PoolVector<uint8_t> &p_key);
    Error open_encrypted_pass(const String &p_path, ModeFlags p_mode_flags, const String &p_pass);
    Error open_compressed(const String &p_path, ModeFlags p_mode_flags,
                          CompressionMode p_compress_mode = COMPRESSION_FASTLZ);
    // Closes the file held before, then opens p_path.
    Error open(const String &p_path, ModeFlags p_mode_flags);
    void flush();
    void close();
    bool is_open() const { return f != nullptr; }
    String get_path() const;
    String get_path_absolute() const;

    void seek(int64_t p_position); // a negative position is refused
    void seek_end(int64_t p_position = 0);
    uint64_t get_position() const;
    uint64_t get_len() const;
    bool eof_reached() const;

    uint8_t get_8() const;
    uint16_t get_16() const;
    uint32_t get_32() const;
    uint64_t get_64() const;
    float get_float() const;
    double get_double() const;
    real_t get_real() const;
    // At most p_length bytes; fewer at the end of the file.
    PoolVector<uint8_t> get_buffer(int64_t p_length) const;
    String get_line() const;
    Vector<String> get_csv_line(const String &p_delim = ",") const;
    // The whole file as UTF-8, the position left where it was.
    String get_as_text() const;
    String get_md5(const String &p_path) const;
    String get_sha256(const String &p_path) const;

    void set_endian_swap(bool p_swap);
    bool get_endian_swap() { return big_endian; }
    // ERR_UNCONFIGURED while closed.
    Error get_error() const;

    // A u32 byte count, then the binary Variant encoding.
    Variant get_var(bool p_allow_objects = false) const;
    void store_var(const Variant &p_var, bool p_full_objects = false);

    void store_8(uint8_t p_dest);
    void store_16(uint16_t p_dest);
    void store_32(uint32_t p_dest);
    void store_64(uint64_t p_dest);
    void store_float(float p_dest);
    void store_double(double p_dest);
    void store_real(real_t p_real);
    void store_buffer(const PoolVector<uint8_t> &p_buffer);
    void store_string(const String &p_string);
    void store_line(const String &p_string);
    void store_csv_line(const Vector<String> &p_values, const String &p_delim = ",");
    virtual void store_pascal_string(const String &p_string);
    virtual String get_pascal_string();

    bool file_exists(const String &p_name) const;
    uint64_t get_modified_time(const String &p_file) const;

    _File() {}
    ~_File() override;
};

class _Directory : public Reference {
    VXCLASS(_Directory, Reference);

    DirAccess *d = nullptr; // owned
    bool _list_skip_navigational = false;
    bool _list_skip_hidden = false;

protected:
    static void _bind_methods();

public:
    // Replaces the held directory object only when p_path opens.
    Error open(const String &p_path);

    Error list_dir_begin(bool p_skip_navigational = false, bool p_skip_hidden = false);
    String get_next();
    bool current_is_dir() const;
    void list_dir_end();

    int get_drive_count();
    String get_drive(int p_drive);
    int get_current_drive();

    Error change_dir(String p_dir);
    String get_current_dir();
    // Absolute paths are handled by a temporary object of the path's kind; the held one stays.
    Error make_dir(String p_dir);
    Error make_dir_recursive(String p_dir);

    bool file_exists(String p_file);
    bool dir_exists(String p_dir);

    uint64_t get_space_left(); // a multiple of 1024

    Error copy(String p_from, String p_to);
    Error rename(String p_from, String p_to);
    Error remove(String p_name);

    _Directory();
    ~_Directory() override;
};

// -- Marshalling and JSON -----------------------------------------------------------------------------

class _Marshalls : public Object {
    VXCLASS(_Marshalls, Object);

    static _Marshalls *singleton;

protected:
    static void _bind_methods();

public:
    static _Marshalls *get_singleton() { return singleton; }

    String variant_to_base64(const Variant &p_var, bool p_full_objects = false);
    Variant base64_to_variant(const String &p_str, bool p_allow_objects = false);
    String raw_to_base64(const PoolVector<uint8_t> &p_arr);
    PoolVector<uint8_t> base64_to_raw(const String &p_str);
    String utf8_to_base64(const String &p_str);
    String base64_to_utf8(const String &p_str);

    _Marshalls() { singleton = this; }
    ~_Marshalls() override { singleton = nullptr; }
};

class JSONParseResult : public Reference {
    VXCLASS(JSONParseResult, Reference);

    Error error = OK;
    String error_string;
    int error_line = -1;
    Variant result;

protected:
    static void _bind_methods();

public:
    void set_error(Error p_error) { error = p_error; }
    Error get_error() const { return error; }
    void set_error_string(const String &p_error_string) { error_string = p_error_string; }
    String get_error_string() const { return error_string; }
    void set_error_line(int p_error_line) { error_line = p_error_line; }
    int get_error_line() const { return error_line; }
    void set_result(const Variant &p_result) { result = p_result; }
    Variant get_result() const { return result; }

    JSONParseResult() {}
};

class _JSON : public Object {
    VXCLASS(_JSON, Object);

    static _JSON *singleton;

protected:
    static void _bind_methods();

public:
    static _JSON *get_singleton() { return singleton; }

    String print(const Variant &p_value, const String &p_indent = "", bool p_sort_keys = false);
    // A failed parse is reported once and described by the result.
    Ref<JSONParseResult> parse(const String &p_json);

    _JSON() { singleton = this; }
    ~_JSON() override {
        if (singleton == this) {
            singleton = nullptr;
        }
    }
};

// -- Threads and locks --------------------------------------------------------------------------------

class _Thread : public Reference {
    VXCLASS(_Thread, Reference);

protected:
    Variant ret;
    Variant userdata;
    std::atomic<bool> running{false};
    ObjectID target_instance_id = 0;
    StringName target_method;
    Thread thread;

    static void _bind_methods();
    static void _start_func(void *p_userdata);

public:
    enum Priority : int { PRIORITY_LOW, PRIORITY_NORMAL, PRIORITY_HIGH, PRIORITY_MAX };

    // Runs p_method of p_instance on a new thread; refused while a started thread is not joined.
    Error start(Object *p_instance, const StringName &p_method, const Variant &p_userdata = Variant(),
                Priority p_priority = PRIORITY_NORMAL);
    String get_id() const;
    bool is_active() const;
    bool is_alive() const { return running.load(); }
    // Joins the thread and answers the method's return value. Refused on the thread itself.
    Variant wait_to_finish();

    _Thread() {}
    ~_Thread() override;
};

// A recursive lock. Its own system mutex rather than the engine's Mutex, which ends the process
// on a failed call: a script unlocking a mutex it does not hold must not do that.
class _Mutex : public Reference {
    VXCLASS(_Mutex, Reference);

    pthread_mutex_t mutex = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
    // The holding thread and its lock count: an unlock from any other thread is refused here, before
    // the mutex sees it. depth is touched only by the holder.
    std::atomic<Thread::ID> owner{Thread::UNASSIGNED_ID};
    int depth = 0;

protected:
    static void _bind_methods();

public:
    void lock();
    // ERR_BUSY while another thread holds it.
    Error try_lock();
    // Releases one level; by a thread that does not hold the mutex it has no effect.
    void unlock();

    _Mutex() {}
    ~_Mutex() override { pthread_mutex_destroy(&mutex); }
};

class _Semaphore : public Reference {
    VXCLASS(_Semaphore, Reference);

    Semaphore semaphore;

protected:
    static void _bind_methods();

public:
    Error wait();
    Error post();
    Error try_wait();
};

// -- Geometry -----------------------------------------------------------------------------------------

// The engine's geometry routines for scripts, published as "Geometry". Pure functions of their
// arguments.
class _Geometry : public Object {
    VXCLASS(_Geometry, Object);

    static _Geometry *singleton;

protected:
    static void _bind_methods();

public:
    enum PolyBooleanOperation {
        OPERATION_UNION,
        OPERATION_DIFFERENCE,
        OPERATION_INTERSECTION,
        OPERATION_XOR,
    };
    enum PolyJoinType : int {
        JOIN_SQUARE,
        JOIN_ROUND,
        JOIN_MITER,
    };
    enum PolyEndType : int {
        END_POLYGON,
        END_JOINED,
        END_BUTT,
        END_SQUARE,
        END_ROUND,
    };

    static _Geometry *get_singleton() { return singleton; }

    // Lists of planes reach scripts as an Array of Plane values.
    Array build_box_planes(const Vector3 &p_extents);
    Array build_cylinder_planes(float p_radius, float p_height, int p_sides, int p_axis = Vector3::AXIS_Z);
    Array build_capsule_planes(float p_radius, float p_height, int p_sides, int p_lats, int p_axis = Vector3::AXIS_Z);

    bool is_point_in_circle(const Vector2 &p_point, const Vector2 &p_circle_pos, real_t p_circle_radius);
    real_t segment_intersects_circle(const Vector2 &p_from, const Vector2 &p_to, const Vector2 &p_circle_pos,
                                     real_t p_circle_radius);
    Variant segment_intersects_segment_2d(const Vector2 &p_from_a, const Vector2 &p_to_a, const Vector2 &p_from_b,
                                          const Vector2 &p_to_b);
    Variant line_intersects_line_2d(const Vector2 &p_from_a, const Vector2 &p_dir_a, const Vector2 &p_from_b,
                                    const Vector2 &p_dir_b);
    PoolVector<Vector2> get_closest_points_between_segments_2d(const Vector2 &p1, const Vector2 &q1, const Vector2 &p2,
                                                               const Vector2 &q2);
    PoolVector<Vector3> get_closest_points_between_segments(const Vector3 &p1, const Vector3 &p2, const Vector3 &q1,
                                                            const Vector3 &q2);
    Vector2 get_closest_point_to_segment_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b);
    Vector3 get_closest_point_to_segment(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b);
    Vector2 get_closest_point_to_segment_uncapped_2d(const Vector2 &p_point, const Vector2 &p_a, const Vector2 &p_b);
    Vector3 get_closest_point_to_segment_uncapped(const Vector3 &p_point, const Vector3 &p_a, const Vector3 &p_b);
    int get_uv84_normal_bit(const Vector3 &p_vector);
    Variant ray_intersects_triangle(const Vector3 &p_from, const Vector3 &p_dir, const Vector3 &p_v0,
                                    const Vector3 &p_v1, const Vector3 &p_v2);
    Variant segment_intersects_triangle(const Vector3 &p_from, const Vector3 &p_to, const Vector3 &p_v0,
                                        const Vector3 &p_v1, const Vector3 &p_v2);
    PoolVector<Vector3> segment_intersects_sphere(const Vector3 &p_from, const Vector3 &p_to,
                                                  const Vector3 &p_sphere_pos, real_t p_sphere_radius);
    // The cylinder stands at the origin along the Z axis; p_height is its full height.
    PoolVector<Vector3> segment_intersects_cylinder(const Vector3 &p_from, const Vector3 &p_to, real_t p_height,
                                                    real_t p_radius);
    PoolVector<Vector3> segment_intersects_convex(const Vector3 &p_from, const Vector3 &p_to, const Array &p_planes);
    bool point_is_inside_triangle(const Vector2 &s, const Vector2 &a, const Vector2 &b, const Vector2 &c) const;

    bool is_polygon_clockwise(const Vector<Vector2> &p_polygon);
    bool is_point_in_polygon(const Point2 &p_point, const Vector<Vector2> &p_polygon);
    Vector<int> triangulate_polygon(const Vector<Vector2> &p_polygon);
    Vector<int> triangulate_delaunay_2d(const Vector<Vector2> &p_points);
    Vector<Point2> convex_hull_2d(const Vector<Point2> &p_points);
    Vector<Vector3> clip_polygon(const Vector<Vector3> &p_points, const Plane &p_plane);

    Array merge_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b);
    Array clip_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b);
    Array intersect_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b);
    Array exclude_polygons_2d(const Vector<Vector2> &p_polygon_a, const Vector<Vector2> &p_polygon_b);
    Array clip_polyline_with_polygon_2d(const Vector<Vector2> &p_polyline, const Vector<Vector2> &p_polygon);
    Array intersect_polyline_with_polygon_2d(const Vector<Vector2> &p_polyline, const Vector<Vector2> &p_polygon);
    Array offset_polygon_2d(const Vector<Vector2> &p_polygon, real_t p_delta, PolyJoinType p_join_type = JOIN_SQUARE);
    Array offset_polyline_2d(const Vector<Vector2> &p_polygon, real_t p_delta, PolyJoinType p_join_type = JOIN_SQUARE,
                             PolyEndType p_end_type = END_SQUARE);

    // Sizes truncate toward zero. {"points": positions by input index, "size": the atlas extent};
    // a refused list gives empty points and size (0, 0).
    Dictionary make_atlas(const Vector<Size2> &p_rects);

    _Geometry() { singleton = this; }
};

// -- Resources ----------------------------------------------------------------------------------------

class ResourceInteractiveLoader;
class Resource;

// Resource loading for scripts, published as "ResourceLoader".
class _ResourceLoader : public Object {
    VXCLASS(_ResourceLoader, Object);

    static _ResourceLoader *singleton;

protected:
    static void _bind_methods();

public:
    static _ResourceLoader *get_singleton() { return singleton; }

    Ref<ResourceInteractiveLoader> load_interactive(const String &p_path, const String &p_type_hint = "");
    // A failed load is reported once more here, with the path as the script gave it.
    Ref<Resource> load(const String &p_path, const String &p_type_hint = "", bool p_no_cache = false);
    PoolVector<String> get_recognized_extensions_for_type(const String &p_type);
    void set_abort_on_missing_resources(bool p_abort);
    PoolStringArray get_dependencies(const String &p_path);
    // Only the resource cache is asked.
    bool has_cached(const String &p_path);
    bool exists(const String &p_path, const String &p_type_hint = "");
    bool has(const String &p_path); // deprecated: warns on every call

    _ResourceLoader() { singleton = this; }
};

// Resource saving for scripts, published as "ResourceSaver".
class _ResourceSaver : public Object {
    VXCLASS(_ResourceSaver, Object);

    static _ResourceSaver *singleton;

protected:
    static void _bind_methods();

public:
    enum SaverFlags : int {
        FLAG_RELATIVE_PATHS = 1,
        FLAG_BUNDLE_RESOURCES = 2,
        FLAG_CHANGE_PATH = 4,
        FLAG_OMIT_EDITOR_PROPERTIES = 8,
        FLAG_SAVE_BIG_ENDIAN = 16,
        FLAG_COMPRESS = 32,
        FLAG_REPLACE_SUBRESOURCE_PATHS = 64,
    };

    static _ResourceSaver *get_singleton() { return singleton; }

    Error save(const String &p_path, const Ref<Resource> &p_resource, SaverFlags p_flags);
    PoolVector<String> get_recognized_extensions(const Ref<Resource> &p_resource);

    _ResourceSaver() { singleton = this; }
};

// -- The OS -------------------------------------------------------------------------------------------

// The operating-system services for scripts, published as "OS". Holds nothing: every method reaches
// the OS singleton at the moment of the call.
class _OS : public Object {
    VXCLASS(_OS, Object);

    static _OS *singleton;

protected:
    static void _bind_methods();

public:
    enum VideoDriver : int {
        VIDEO_DRIVER_GLES3,
        VIDEO_DRIVER_GLES2,
    };

    enum PowerState : int {
        POWERSTATE_UNKNOWN,
        POWERSTATE_ON_BATTERY,
        POWERSTATE_NO_BATTERY,
        POWERSTATE_CHARGING,
        POWERSTATE_CHARGED,
    };

    enum Weekday {
        DAY_SUNDAY,
        DAY_MONDAY,
        DAY_TUESDAY,
        DAY_WEDNESDAY,
        DAY_THURSDAY,
        DAY_FRIDAY,
        DAY_SATURDAY,
    };

    enum Month {
        MONTH_JANUARY = 1,
        MONTH_FEBRUARY,
        MONTH_MARCH,
        MONTH_APRIL,
        MONTH_MAY,
        MONTH_JUNE,
        MONTH_JULY,
        MONTH_AUGUST,
        MONTH_SEPTEMBER,
        MONTH_OCTOBER,
        MONTH_NOVEMBER,
        MONTH_DECEMBER,
    };

    enum HandleType : int {
        APPLICATION_HANDLE,
        DISPLAY_HANDLE,
        WINDOW_HANDLE,
        WINDOW_VIEW,
        OPENGL_CONTEXT,
    };

    enum ScreenOrientation : int {
        SCREEN_ORIENTATION_LANDSCAPE,
        SCREEN_ORIENTATION_PORTRAIT,
        SCREEN_ORIENTATION_REVERSE_LANDSCAPE,
        SCREEN_ORIENTATION_REVERSE_PORTRAIT,
        SCREEN_ORIENTATION_SENSOR_LANDSCAPE,
        SCREEN_ORIENTATION_SENSOR_PORTRAIT,
        SCREEN_ORIENTATION_SENSOR,
    };

    enum SystemDir : int {
        SYSTEM_DIR_DESKTOP,
        SYSTEM_DIR_DCIM,
        SYSTEM_DIR_DOCUMENTS,
        SYSTEM_DIR_DOWNLOADS,
        SYSTEM_DIR_MOVIES,
        SYSTEM_DIR_MUSIC,
        SYSTEM_DIR_PICTURES,
        SYSTEM_DIR_RINGTONES,
    };

    static _OS *get_singleton() { return singleton; }

    void set_clipboard(const String &p_text);
    String get_clipboard() const;
    bool has_clipboard() const;

    void global_menu_add_item(const String &p_menu, const String &p_label, const Variant &p_signal,
                              const Variant &p_meta);
    void global_menu_add_separator(const String &p_menu);
    void global_menu_remove_item(const String &p_menu, int p_idx);
    void global_menu_clear(const String &p_menu);

    virtual int get_video_driver_count() const;
    virtual String get_video_driver_name(VideoDriver p_driver) const;
    virtual VideoDriver get_current_video_driver() const;
    virtual int get_audio_driver_count() const;
    virtual String get_audio_driver_name(int p_driver) const;
    int get_tablet_driver_count() const;
    String get_tablet_driver_name(int p_driver) const;
    String get_current_tablet_driver() const;
    void set_current_tablet_driver(const String &p_driver);

    virtual PoolStringArray get_connected_midi_inputs();
    virtual void open_midi_inputs();
    virtual void close_midi_inputs();

    virtual int get_screen_count() const;
    virtual int get_current_screen() const;
    virtual void set_current_screen(int p_screen);
    virtual Point2 get_screen_position(int p_screen = -1) const;
    virtual Size2 get_screen_size(int p_screen = -1) const;
    virtual int get_screen_dpi(int p_screen = -1) const;
    virtual float get_screen_scale(int p_screen = -1) const;
    virtual float get_screen_max_scale() const;
    virtual float get_screen_refresh_rate(int p_screen = -1) const;
    virtual Point2 get_window_position() const;
    virtual void set_window_position(const Point2 &p_position);
    virtual Size2 get_max_window_size() const;
    virtual Size2 get_min_window_size() const;
    virtual Size2 get_window_size() const;
    virtual Size2 get_real_window_size() const;
    virtual Rect2 get_window_safe_area() const;
    virtual Array get_display_cutouts() const;
    virtual void set_max_window_size(const Size2 &p_size);
    virtual void set_min_window_size(const Size2 &p_size);
    virtual void set_window_size(const Size2 &p_size);
    virtual void set_window_fullscreen(bool p_enabled);
    virtual bool is_window_fullscreen() const;
    virtual void set_window_resizable(bool p_enabled);
    virtual bool is_window_resizable() const;
    virtual void set_window_minimized(bool p_enabled);
    virtual bool is_window_minimized() const;
    virtual void set_window_maximized(bool p_enabled);
    virtual bool is_window_maximized() const;
    virtual void set_window_always_on_top(bool p_enabled);
    virtual bool is_window_always_on_top() const;
    virtual bool is_window_focused() const;
    virtual void request_attention();
    virtual void center_window();
    virtual void move_window_to_foreground();
    virtual int64_t get_native_handle(HandleType p_handle_type);
    virtual void set_borderless_window(bool p_borderless);
    virtual bool get_borderless_window() const;
    virtual bool get_window_per_pixel_transparency_enabled() const;
    virtual void set_window_per_pixel_transparency_enabled(bool p_enabled);
    virtual void set_ime_active(const bool p_active);
    virtual void set_ime_position(const Point2 &p_pos);
    virtual Point2 get_ime_selection() const;
    virtual String get_ime_text() const;

    void set_window_title(const String &p_title);
    void set_window_mouse_passthrough(const PoolVector2Array &p_region);
    void set_native_icon(const String &p_filename);

    bool has_virtual_keyboard() const;
    void show_virtual_keyboard(const String &p_existing_text = "", bool p_multiline = false);
    void hide_virtual_keyboard();
    int get_virtual_keyboard_height();

    String get_latin_keyboard_variant() const;
    int keyboard_get_layout_count() const;
    int keyboard_get_current_layout() const;
    void keyboard_set_current_layout(int p_index);
    String keyboard_get_layout_language(int p_index) const;
    String keyboard_get_layout_name(int p_index) const;
    uint32_t keyboard_get_scancode_from_physical(uint32_t p_scancode) const;
    String get_scancode_string(uint32_t p_code) const;
    bool is_scancode_unicode(uint32_t p_unicode) const;
    int find_scancode_from_string(const String &p_code) const;

    void set_low_processor_usage_mode(bool p_enabled);
    bool is_in_low_processor_usage_mode() const;
    void set_low_processor_usage_mode_sleep_usec(int p_usec);
    int get_low_processor_usage_mode_sleep_usec() const;
    void set_use_vsync(bool p_enable);
    bool is_vsync_enabled() const;
    void set_vsync_via_compositor(bool p_enable);
    bool is_vsync_via_compositor_enabled() const;
    void set_delta_smoothing(bool p_enabled);
    bool is_delta_smoothing_enabled() const;
    bool can_draw() const;

    String get_executable_path() const;
    // Runs p_path; p_output receives the captured text as its one element. -1 on failure, else
    // the exit code (blocking) or the process id.
    int execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking = true,
                Array p_output = Array(), bool p_read_stderr = false, bool p_open_console = false);
    Error kill(int p_pid);
    Error shell_open(String p_uri);
    bool is_process_running(int p_pid) const;
    int get_process_id() const;
    Vector<String> get_cmdline_args();
    int get_exit_code() const;
    // Outside 0 to 125 it warns, and sets the code all the same.
    void set_exit_code(int p_code);
    void alert(const String &p_alert, const String &p_title = "Alert!");
    void crash(const String &p_message);

    String get_environment(const String &p_var) const;
    bool set_environment(const String &p_var, const String &p_value) const;
    bool has_environment(const String &p_var) const;

    Dictionary get_datetime(bool p_utc = false) const;
    Dictionary get_date(bool p_utc = false) const;
    Dictionary get_time(bool p_utc = false) const;
    Dictionary get_time_zone_info() const;
    uint64_t get_unix_time() const;
    // Universal time on the proleptic Gregorian calendar; no time zones.
    Dictionary get_datetime_from_unix_time(int64_t p_unix_time_val) const;
    int64_t get_unix_time_from_datetime(Dictionary p_datetime) const;
    uint64_t get_system_time_secs() const;
    uint64_t get_system_time_msecs() const;
    void delay_usec(int p_usec) const;
    void delay_msec(int p_msec) const;
    uint64_t get_ticks_msec() const;
    uint64_t get_ticks_usec() const;
    uint32_t get_splash_tick_msec() const;

    String get_name() const;
    String get_model_name() const;
    int get_processor_count() const;
    String get_processor_name() const;
    String get_locale() const;
    String get_locale_language() const;
    String get_unique_id() const;
    bool has_feature(const String &p_feature) const;
    bool is_debug_build() const { return false; }
    bool is_stdout_verbose() const;
    bool can_use_threads() const;
    bool is_userfs_persistent() const;
    bool is_ok_left_and_cancel_right() const;

    Error set_thread_name(const String &p_name);
    uint64_t get_thread_caller_id() const;
    uint64_t get_main_thread_id() const;

    String get_user_data_dir() const;
    String get_system_dir(SystemDir p_dir, bool p_shared_storage = true) const;
    String get_config_dir() const;
    String get_data_dir() const;
    String get_cache_dir() const;
    Error move_to_trash(const String &p_path) const;
    void set_use_file_access_save_and_swap(bool p_enable);

    void dump_memory_to_file(const String &p_file);
    void dump_resources_to_file(const String &p_file);
    void print_resources_in_use(bool p_short = false);
    void print_all_resources(const String &p_to_file = "");
    // Every cached texture with its estimated video memory, largest first, then the total.
    void print_all_textures_by_size();
    // Every cached resource of the given classes with its metadata, then a count per class.
    void print_resources_by_type(const Vector<String> &p_types);
    uint64_t get_static_memory_usage() const;
    uint64_t get_static_memory_peak_usage() const;
    uint64_t get_dynamic_memory_usage() const;

    void set_screen_orientation(ScreenOrientation p_orientation);
    ScreenOrientation get_screen_orientation() const;
    void set_keep_screen_on(bool p_enabled);
    bool is_keep_screen_on() const;
    bool has_touchscreen_ui_hint() const;

    PowerState get_power_state();
    int get_power_seconds_left();
    int get_power_percent_left();

    bool request_permission(const String &p_name);
    bool request_permissions();
    Vector<String> get_granted_permissions() const;

    Error native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track);
    bool native_video_is_playing();
    void native_video_pause();
    void native_video_unpause();
    void native_video_stop();

    _OS() { singleton = this; }
};

// -- The engine ---------------------------------------------------------------------------------------

class MainLoop;

// Arrays of Strings from UTF-8 text tables compiled into the engine: a list ended by a null entry
// (a null list is empty), or p_count entries (none for a count of 0 or less).
Array string_list_to_array(const char *const *p_strings);
Array counted_string_list_to_array(const char *const *p_strings, int p_count);

// The engine's run-time settings, counters, version, credits and singleton table for scripts,
// published as "Engine". Every method reaches the Engine object at the moment of the call.
class _Engine : public Object {
    VXCLASS(_Engine, Object);

    static _Engine *singleton;

protected:
    static void _bind_methods();

public:
    static _Engine *get_singleton() { return singleton; }

    void set_iterations_per_second(int p_ips);
    int get_iterations_per_second() const;
    void set_physics_jitter_fix(float p_threshold);
    float get_physics_jitter_fix() const;
    float get_physics_interpolation_fraction() const;
    void set_target_fps(int p_fps);
    int get_target_fps() const;
    void set_time_scale(float p_scale);
    float get_time_scale();
    int get_frames_drawn(); // the low 32 bits of the count
    float get_frames_per_second() const;
    uint64_t get_physics_frames() const;
    uint64_t get_idle_frames() const;
    MainLoop *get_main_loop() const;

    Dictionary get_version_info() const;
    // Credits and licences: fixed tables, a new value on every call.
    Dictionary get_author_info() const;
    Array get_copyright_info() const;
    Dictionary get_donor_info() const;
    Dictionary get_license_info() const;
    String get_license_text() const;

    bool is_in_physics_frame() const;
    bool has_singleton(const String &p_name) const;
    Object *get_singleton_object(const String &p_name) const;

    void set_editor_hint(bool p_enabled) { (void)p_enabled; } // no editor in this build
    bool is_editor_hint() const { return false; }
    void set_print_error_messages(bool p_enabled);
    bool is_printing_error_messages() const;

    _Engine() { singleton = this; }
};

// -- The class database -------------------------------------------------------------------------------

// A read-only view of the class database for scripts, published as "ClassDB"; it also creates
// objects by class name and reaches properties through their registered accessors.
class _ClassDB : public Object {
    VXCLASS(_ClassDB, Object);

    static _ClassDB *singleton;

protected:
    static void _bind_methods();

public:
    static _ClassDB *get_singleton() { return singleton; }

    PoolStringArray get_class_list() const;
    PoolStringArray get_inheriters_from_class(const StringName &p_class) const;
    StringName get_parent_class(const StringName &p_class) const;
    bool class_exists(const StringName &p_class) const;
    bool is_parent_class(const StringName &p_class, const StringName &p_inherits) const;
    bool can_instance(const StringName &p_class) const;
    // A Reference comes back held by the value; any other object belongs to the caller.
    Variant instance(const StringName &p_class) const;

    bool has_signal(StringName p_class, StringName p_signal) const;
    Dictionary get_signal(StringName p_class, StringName p_signal) const;
    Array get_signal_list(StringName p_class, bool p_no_inheritance = false) const;

    Array get_property_list(StringName p_class, bool p_no_inheritance = false) const;
    Variant get_property(Object *p_object, const StringName &p_property) const;
    // OK, ERR_INVALID_DATA (no setter, or it failed) or ERR_UNAVAILABLE (no such property).
    Error set_property(Object *p_object, const StringName &p_property, const Variant &p_value) const;

    bool has_method(StringName p_class, StringName p_method, bool p_no_inheritance = false) const;
    Array get_method_list(StringName p_class, bool p_no_inheritance = false) const;

    PoolStringArray get_integer_constant_list(const StringName &p_class, bool p_no_inheritance = false) const;
    bool has_integer_constant(const StringName &p_class, const StringName &p_name) const;
    int get_integer_constant(const StringName &p_class, const StringName &p_name) const;

    bool has_enum(const StringName &p_class, const StringName &p_name, bool p_no_inheritance = false) const;
    PoolStringArray get_enum_list(const StringName &p_class, bool p_no_inheritance = false) const;
    PoolStringArray get_enum_constants(const StringName &p_class, const StringName &p_enum,
                                       bool p_no_inheritance = false) const;
    StringName get_integer_constant_enum(const StringName &p_class, const StringName &p_name,
                                         bool p_no_inheritance = false) const;

    StringName get_category(const StringName &p_node) const;
    bool is_class_enabled(StringName p_class) const;

    _ClassDB() { singleton = this; }
};

VARIANT_ENUM_CAST(_OS::VideoDriver)
VARIANT_ENUM_CAST(_OS::PowerState)
VARIANT_ENUM_CAST(_OS::HandleType)
VARIANT_ENUM_CAST(_OS::ScreenOrientation)
VARIANT_ENUM_CAST(_OS::SystemDir)
VARIANT_ENUM_CAST(_ResourceSaver::SaverFlags)
VARIANT_ENUM_CAST(_Geometry::PolyJoinType)
VARIANT_ENUM_CAST(_Geometry::PolyEndType)
VARIANT_ENUM_CAST(_File::ModeFlags)
VARIANT_ENUM_CAST(_File::CompressionMode)
VARIANT_ENUM_CAST(_Thread::Priority)

#endif // VEXEL_CORE_BIND_H
