// The script-facing OS object. Part of the core_bind family: its class is declared in core_bind.h.

#include "core/bind/core_bind.h"
#include "core/object/class_db.h"
#include "core/image.h"
#include "core/os/keyboard.h"
#include "core/os/os.h"
#include "core/os/thread.h"
#include "core/io/resource.h"
#include "core/string/print_string.h"
#include "core/templates/map.h"
#include "core/variant/variant_call.h"

// Gives scripts one object through which they reach the engine's platform layer. A script call
// arrives by a name registered in _bind_methods(), goes to the OS singleton that _os() fetches,
// and the answer is handed back in a form scripts can hold: a List becomes a Vector, a struct
// becomes a Dictionary, a null name becomes an empty String. The methods defined here store
// nothing in the object, so a getter reports what OS says at that moment. Logic that lives here
// rather than in OS covers calendar arithmetic, argument checks, process results and the resource
// reports, which read ResourceCache.
_OS *_OS::singleton = nullptr;

namespace {

// Looked up again at each call, so no pointer to the platform object is kept here. Callers
// dereference the result without a null test: the OS singleton must exist before a script method
// that uses it runs.
OS *_os() {
    return OS::get_singleton();
}

// -- Calendar -----------------------------------------------------------------------------------------

constexpr int64_t SECONDS_PER_DAY = 86400;

// Gregorian rule: 1900 is divisible by 100 but not by 400 and is common, 2000 is leap. It holds
// for year 0 and negative years too, because a remainder of zero has no sign in C++; year 0 counts
// as leap, which agrees with leaps_before() below.
bool _is_leap(int64_t p_year) {
    return p_year % 4 == 0 && (p_year % 100 != 0 || p_year % 400 == 0);
}

// Indexed [leap][month], with January as month 0, so a month number from a Dictionary needs 1
// taken off first.
const uint8_t MONTH_DAYS[2][12] = {
    {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};

// Running totals of MONTH_DAYS; the two tables must stay in step. The thirteenth entry is the
// length of the whole year. Values up to 366 do not fit in 8 bits, hence the wider element type.
const uint16_t DAYS_BEFORE_MONTH[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// Days from 1970-01-01 to January 1 of p_year (negative before 1970), in closed form: a year walk
// takes time in proportion to the distance from 1970.
int64_t _floor_div(int64_t p_value, int64_t p_divisor) {
    // C++ division rounds toward zero and the remainder takes the sign of the dividend, so a
    // negative remainder marks a quotient that is one too high. For -1 / 4 the quotient is 0 with
    // remainder -1, giving -1; for -4 / 4 the remainder is 0 and -1 stands. This relies on a
    // positive divisor.
    const int64_t quotient = p_value / p_divisor;
    return (p_value % p_divisor < 0) ? quotient - 1 : quotient;
}

// Counts 365 days per year since 1970 and adds one for each leap year passed on the way. For 2000
// that is 30 * 365 = 10950 plus 484 - 477 = 7 leap days, so 10957. For 1969 it is -365, and for
// 1970 it is 0.
int64_t _days_to_year(int64_t p_year) {
    // Leap years in [1, p_y), negative for p_y < 1 (year 0 and before count astronomically).
    auto leaps_before = [](int64_t p_y) {
        // The year itself is left out because its leap day comes after January 1. For 1970, y is
        // 1969 and the count is 492 - 19 + 4 = 477.
        const int64_t y = p_y - 1;
        // Plain division would round toward zero and miscount here below year 1. With p_y = 0, y
        // is -1 and the terms are -1 + 1 - 1 = -1, which accounts for year 0 being a leap year.
        return _floor_div(y, 4) - _floor_div(y, 100) + _floor_div(y, 400);
    };
    // Taking the difference of two counts makes 1970 the zero point, and the result turns negative
    // before it without a separate branch.
    return (p_year - 1970) * 365 + (leaps_before(p_year) - leaps_before(1970));
}

} // namespace

// -- Forwarding ---------------------------------------------------------------------------------------

void _OS::set_clipboard(const String &p_text) {
    _os()->set_clipboard(p_text);
}
String _OS::get_clipboard() const {
    return _os()->get_clipboard();
}
bool _OS::has_clipboard() const {
    return _os()->has_clipboard();
}

void _OS::global_menu_add_item(const String &p_menu, const String &p_label, const Variant &p_signal,
                               const Variant &p_meta) {
    _os()->global_menu_add_item(p_menu, p_label, p_signal, p_meta);
}
void _OS::global_menu_add_separator(const String &p_menu) {
    _os()->global_menu_add_separator(p_menu);
}
void _OS::global_menu_remove_item(const String &p_menu, int p_idx) {
    _os()->global_menu_remove_item(p_menu, p_idx);
}
void _OS::global_menu_clear(const String &p_menu) {
    _os()->global_menu_clear(p_menu);
}

int _OS::get_video_driver_count() const {
    return _os()->get_video_driver_count();
}
String _OS::get_video_driver_name(VideoDriver p_driver) const {
    // The platform layer hands back a C string that can be null, so it is tested before a String
    // is built from it. A script sees an empty String in that case, not an error.
    const char *name = _os()->get_video_driver_name(p_driver);
    return name ? String(name) : String();
}
_OS::VideoDriver _OS::get_current_video_driver() const {
    // The cast keeps the number and changes only the type, so the values of _OS::VideoDriver have
    // to agree with the numbering OS uses. The same holds for the casts of screen orientation and
    // power state further down.
    return (VideoDriver)_os()->get_current_video_driver();
}
int _OS::get_audio_driver_count() const {
    return _os()->get_audio_driver_count();
}
String _OS::get_audio_driver_name(int p_driver) const {
    // Same null handling as for the video driver name. The tablet driver methods below need none,
    // since they pass on what OS returns without going through a C string.
    const char *name = _os()->get_audio_driver_name(p_driver);
    return name ? String(name) : String();
}
int _OS::get_tablet_driver_count() const {
    return _os()->get_tablet_driver_count();
}
String _OS::get_tablet_driver_name(int p_driver) const {
    return _os()->get_tablet_driver_name(p_driver);
}
String _OS::get_current_tablet_driver() const {
    return _os()->get_current_tablet_driver();
}
void _OS::set_current_tablet_driver(const String &p_driver) {
    _os()->set_current_tablet_driver(p_driver);
}

PoolStringArray _OS::get_connected_midi_inputs() {
    return _os()->get_connected_midi_inputs();
}
void _OS::open_midi_inputs() {
    _os()->open_midi_inputs();
}
void _OS::close_midi_inputs() {
    _os()->close_midi_inputs();
}

int _OS::get_screen_count() const {
    return _os()->get_screen_count();
}
int _OS::get_current_screen() const {
    return _os()->get_current_screen();
}
void _OS::set_current_screen(int p_screen) {
    _os()->set_current_screen(p_screen);
}
// The screen index is not checked here; OS decides what it accepts. A script that leaves the
// argument out sends -1, the default set in _bind_methods() for this and the other per-screen
// queries that take an index.
Point2 _OS::get_screen_position(int p_screen) const {
    return _os()->get_screen_position(p_screen);
}
Size2 _OS::get_screen_size(int p_screen) const {
    return _os()->get_screen_size(p_screen);
}
int _OS::get_screen_dpi(int p_screen) const {
    return _os()->get_screen_dpi(p_screen);
}
float _OS::get_screen_scale(int p_screen) const {
    return _os()->get_screen_scale(p_screen);
}
float _OS::get_screen_max_scale() const {
    return _os()->get_screen_max_scale();
}
float _OS::get_screen_refresh_rate(int p_screen) const {
    return _os()->get_screen_refresh_rate(p_screen);
}
Point2 _OS::get_window_position() const {
    return _os()->get_window_position();
}
void _OS::set_window_position(const Point2 &p_position) {
    _os()->set_window_position(p_position);
}
Size2 _OS::get_max_window_size() const {
    return _os()->get_max_window_size();
}
Size2 _OS::get_min_window_size() const {
    return _os()->get_min_window_size();
}
Size2 _OS::get_window_size() const {
    return _os()->get_window_size();
}
Size2 _OS::get_real_window_size() const {
    return _os()->get_real_window_size();
}
Rect2 _OS::get_window_safe_area() const {
    return _os()->get_window_safe_area();
}
Array _OS::get_display_cutouts() const {
    return _os()->get_display_cutouts();
}
void _OS::set_max_window_size(const Size2 &p_size) {
    _os()->set_max_window_size(p_size);
}
void _OS::set_min_window_size(const Size2 &p_size) {
    _os()->set_min_window_size(p_size);
}
// The requested size is not remembered here. get_window_size() asks OS afresh, so it can differ
// from what was requested if the platform adjusts the window.
void _OS::set_window_size(const Size2 &p_size) {
    _os()->set_window_size(p_size);
}
void _OS::set_window_fullscreen(bool p_enabled) {
    _os()->set_window_fullscreen(p_enabled);
}
bool _OS::is_window_fullscreen() const {
    return _os()->is_window_fullscreen();
}
void _OS::set_window_resizable(bool p_enabled) {
    _os()->set_window_resizable(p_enabled);
}
bool _OS::is_window_resizable() const {
    return _os()->is_window_resizable();
}
void _OS::set_window_minimized(bool p_enabled) {
    _os()->set_window_minimized(p_enabled);
}
bool _OS::is_window_minimized() const {
    return _os()->is_window_minimized();
}
void _OS::set_window_maximized(bool p_enabled) {
    _os()->set_window_maximized(p_enabled);
}
bool _OS::is_window_maximized() const {
    return _os()->is_window_maximized();
}
void _OS::set_window_always_on_top(bool p_enabled) {
    _os()->set_window_always_on_top(p_enabled);
}
bool _OS::is_window_always_on_top() const {
    return _os()->is_window_always_on_top();
}
bool _OS::is_window_focused() const {
    return _os()->is_window_focused();
}
void _OS::request_attention() {
    _os()->request_attention();
}
void _OS::center_window() {
    _os()->center_window();
}
void _OS::move_window_to_foreground() {
    _os()->move_window_to_foreground();
}
// A native handle can be a pointer, and scripts have no pointer type, so it travels as a 64-bit
// integer, wide enough for one on 64-bit platforms. p_handle_type takes one of the handle
// constants registered at the end of _bind_methods().
int64_t _OS::get_native_handle(HandleType p_handle_type) {
    return _os()->get_native_handle(p_handle_type);
}
void _OS::set_borderless_window(bool p_borderless) {
    _os()->set_borderless_window(p_borderless);
}
bool _OS::get_borderless_window() const {
    return _os()->get_borderless_window();
}
bool _OS::get_window_per_pixel_transparency_enabled() const {
    return _os()->get_window_per_pixel_transparency_enabled();
}
void _OS::set_window_per_pixel_transparency_enabled(bool p_enabled) {
    _os()->set_window_per_pixel_transparency_enabled(p_enabled);
}
void _OS::set_ime_active(const bool p_active) {
    _os()->set_ime_active(p_active);
}
void _OS::set_ime_position(const Point2 &p_pos) {
    _os()->set_ime_position(p_pos);
}
Point2 _OS::get_ime_selection() const {
    return _os()->get_ime_selection();
}
String _OS::get_ime_text() const {
    return _os()->get_ime_text();
}
void _OS::set_window_title(const String &p_title) {
    _os()->set_window_title(p_title);
}
void _OS::set_window_mouse_passthrough(const PoolVector2Array &p_region) {
    _os()->set_window_mouse_passthrough(p_region);
}
void _OS::set_native_icon(const String &p_filename) {
    _os()->set_native_icon(p_filename);
}

bool _OS::has_virtual_keyboard() const {
    return _os()->has_virtual_keyboard();
}
void _OS::show_virtual_keyboard(const String &p_existing_text, bool p_multiline) {
    _os()->show_virtual_keyboard(p_existing_text, p_multiline);
}
void _OS::hide_virtual_keyboard() {
    _os()->hide_virtual_keyboard();
}
int _OS::get_virtual_keyboard_height() {
    return _os()->get_virtual_keyboard_height();
}

int _OS::keyboard_get_layout_count() const {
    return _os()->keyboard_get_layout_count();
}
int _OS::keyboard_get_current_layout() const {
    return _os()->keyboard_get_current_layout();
}
void _OS::keyboard_set_current_layout(int p_index) {
    _os()->keyboard_set_current_layout(p_index);
}
String _OS::keyboard_get_layout_language(int p_index) const {
    return _os()->keyboard_get_layout_language(p_index);
}
String _OS::keyboard_get_layout_name(int p_index) const {
    return _os()->keyboard_get_layout_name(p_index);
}
uint32_t _OS::keyboard_get_scancode_from_physical(uint32_t p_scancode) const {
    return _os()->keyboard_get_scancode_from_physical(p_scancode);
}
// Key names come from the keycode functions and not from OS, so this needs no platform object.
// find_scancode_from_string() does the lookup the other way, from name to code.
String _OS::get_scancode_string(uint32_t p_code) const {
    return keycode_get_string(p_code);
}

void _OS::set_low_processor_usage_mode(bool p_enabled) {
    _os()->set_low_processor_usage_mode(p_enabled);
}
bool _OS::is_in_low_processor_usage_mode() const {
    return _os()->is_in_low_processor_usage_mode();
}
// The value is in microseconds, not milliseconds: 6900 means 6.9 ms.
void _OS::set_low_processor_usage_mode_sleep_usec(int p_usec) {
    _os()->set_low_processor_usage_mode_sleep_usec(p_usec);
}
int _OS::get_low_processor_usage_mode_sleep_usec() const {
    return _os()->get_low_processor_usage_mode_sleep_usec();
}
bool _OS::is_vsync_enabled() const {
    return _os()->is_vsync_enabled();
}
void _OS::set_vsync_via_compositor(bool p_enable) {
    _os()->set_vsync_via_compositor(p_enable);
}
bool _OS::is_vsync_via_compositor_enabled() const {
    return _os()->is_vsync_via_compositor_enabled();
}
void _OS::set_delta_smoothing(bool p_enabled) {
    _os()->set_delta_smoothing(p_enabled);
}
bool _OS::is_delta_smoothing_enabled() const {
    return _os()->is_delta_smoothing_enabled();
}
bool _OS::can_draw() const {
    return _os()->can_draw();
}

String _OS::get_executable_path() const {
    return _os()->get_executable_path();
}
// Takes a process id such as the one execute() returns when it does not block. Do not feed it the
// -1 that execute() returns on failure.
Error _OS::kill(int p_pid) {
    return _os()->kill(p_pid);
}
bool _OS::is_process_running(int p_pid) const {
    return _os()->is_process_running(p_pid);
}
int _OS::get_process_id() const {
    return _os()->get_process_id();
}
// OS keeps the arguments as a linked List, while the script side gets a Vector; the loop copies
// them over in their original order.
Vector<String> _OS::get_cmdline_args() {
    Vector<String> args;
    // Held in a local so that the elements walked by the loop stay alive until it ends, even if OS
    // returns the list as a temporary.
    const List<String> list = _os()->get_cmdline_args();
    for (const List<String>::Element *E = list.front(); E; E = E->next()) {
        args.push_back(E->get());
    }
    return args;
}
int _OS::get_exit_code() const {
    return _os()->get_exit_code();
}
void _OS::alert(const String &p_alert, const String &p_title) {
    _os()->alert(p_alert, p_title);
}

String _OS::get_environment(const String &p_var) const {
    return _os()->get_environment(p_var);
}
// Declared const because no member of this object changes; the effect is on the process
// environment that OS manages.
bool _OS::set_environment(const String &p_var, const String &p_value) const {
    return _os()->set_environment(p_var, p_value);
}
bool _OS::has_environment(const String &p_var) const {
    return _os()->has_environment(p_var);
}

uint64_t _OS::get_unix_time() const {
    return _os()->get_unix_time();
}
uint64_t _OS::get_system_time_secs() const {
    return _os()->get_system_time_secs();
}
uint64_t _OS::get_system_time_msecs() const {
    return _os()->get_system_time_msecs();
}
uint64_t _OS::get_ticks_msec() const {
    return _os()->get_ticks_msec();
}
uint64_t _OS::get_ticks_usec() const {
    return _os()->get_ticks_usec();
}
uint32_t _OS::get_splash_tick_msec() const {
    // The narrowing keeps the low 32 bits, enough for about 49.7 days of milliseconds. The other
    // tick getters return 64 bits, so widen this one before subtracting when mixing them.
    return (uint32_t)_os()->get_splash_tick_msec();
}

String _OS::get_name() const {
    return _os()->get_name();
}
String _OS::get_model_name() const {
    return _os()->get_model_name();
}
int _OS::get_processor_count() const {
    return _os()->get_processor_count();
}
String _OS::get_processor_name() const {
    return _os()->get_processor_name();
}
String _OS::get_locale() const {
    return _os()->get_locale();
}
String _OS::get_unique_id() const {
    return _os()->get_unique_id();
}
bool _OS::has_feature(const String &p_feature) const {
    return _os()->has_feature(p_feature);
}
bool _OS::is_stdout_verbose() const {
    return _os()->is_stdout_verbose();
}
bool _OS::can_use_threads() const {
    return _os()->can_use_threads();
}
bool _OS::is_userfs_persistent() const {
    return _os()->is_userfs_persistent();
}
bool _OS::is_ok_left_and_cancel_right() const {
    return _os()->is_ok_left_and_cancel_right();
}

String _OS::get_user_data_dir() const {
    return _os()->get_user_data_dir();
}
String _OS::get_system_dir(SystemDir p_dir, bool p_shared_storage) const {
    return _os()->get_system_dir(p_dir, p_shared_storage);
}
String _OS::get_config_dir() const {
    return _os()->get_config_dir();
}
String _OS::get_data_dir() const {
    return _os()->get_data_dir();
}
String _OS::get_cache_dir() const {
    return _os()->get_cache_dir();
}
Error _OS::move_to_trash(const String &p_path) const {
    return _os()->move_to_trash(p_path);
}

void _OS::dump_memory_to_file(const String &p_file) {
    // utf8() makes a temporary buffer that lives until the end of this statement. The pointer is
    // therefore valid during the call and not after it; splitting the expression into a stored
    // pointer and a later call would leave it dangling.
    _os()->dump_memory_to_file(p_file.utf8().get_data());
}
void _OS::dump_resources_to_file(const String &p_file) {
    // The path pointer has the same lifetime as in dump_memory_to_file(): it ends with this
    // statement.
    _os()->dump_resources_to_file(p_file.utf8().get_data());
}
void _OS::print_resources_in_use(bool p_short) {
    _os()->print_resources_in_use(p_short);
}
void _OS::print_all_resources(const String &p_to_file) {
    _os()->print_all_resources(p_to_file);
}
// Works in three passes: take a list from ResourceCache, measure what is a texture, then sort and
// print. Sizes are computed from dimensions and format, so they are an estimate of video memory
// and not a figure reported by the driver.
void _OS::print_all_textures_by_size() {
    // One printed line. The defaults matter: an entry whose size cannot be worked out keeps vram
    // at 0 and so sorts after those with a real size.
    struct TextureUsage {
        String path;
        Vector2 size;
        ObjectID id = 0;
        int64_t vram = 0; // 64-bit: the widest formats at the largest sizes pass 2^31 bytes

        // Larger first; equal sizes by ascending id, so the order does not depend on the cache's.
        bool operator<(const TextureUsage &p_other) const {
            return vram != p_other.vram ? vram > p_other.vram : id < p_other.id;
        }
    };

    List<TextureUsage> usage;
    int64_t total = 0;
    // The list holds Refs, which keep the resources alive while the loop calls into them, even if
    // their last other user lets go meanwhile.
    List<Ref<Resource>> resources;
    ResourceCache::list_resources(&resources);
    for (const List<Ref<Resource>>::Element *E = resources.front(); E; E = E->next()) {
        const Ref<Resource> &resource = E->get();
        // The null test has to come first, since is_class() is called through the reference.
        // Resources that are not textures are dropped without a message.
        if (resource.is_null() || !resource->is_class("Texture")) {
            continue;
        }
        TextureUsage entry;
        entry.path = resource->get_path();
        // Called by name, so this code needs no texture class declaration. The result comes back
        // as a Variant and is converted to Vector2.
        entry.size = resource->call("get_size");
        entry.id = resource->get_instance_id();
        // A script on the texture can answer both calls: a format or side no image can have is
        // listed at 0 bytes rather than sized.
        const int format = resource->call("get_format");
        // These tests must pass before the casts below. They keep the format inside the
        // enumeration and the sides inside a range that converts to int without overflow. A NaN
        // side fails its >= 1 comparison and so counts as unsized as well.
        const bool sized = format >= 0 && format < Image::FORMAT_MAX && entry.size.x >= 1 &&
                entry.size.y >= 1 && entry.size.x <= Image::MAX_WIDTH && entry.size.y <= Image::MAX_HEIGHT;
        if (sized) {
            // The size function takes this as an argument, and it is not read afterwards; the
            // returned byte count is what matters. Fractional sides are cut by the casts, so 64.5
            // counts as 64.
            int mipmaps = 0;
            entry.vram = Image::_get_dst_image_size((int)entry.size.x, (int)entry.size.y, (Image::Format)format,
                    mipmaps, 0);
        }
        // Unsized entries add 0, so they appear in the listing without changing the total.
        total += entry.vram;
        usage.push_back(entry);
    }

    if (usage.empty()) {
        print_line("No textures seem used in this project.");
    } else {
        // Uses the operator above. Sizes of 4 MiB with id 9, 4 MiB with id 3 and 16 MiB with id 5
        // come out as ids 5, 3, 9.
        usage.sort();
        print_line("Textures currently in use, sorted by VRAM usage:\nPath - VRAM usage (Dimensions)");
    }
    // With no textures the loop body does not run, and the report is the notice above followed by
    // a total of zero.
    for (const List<TextureUsage>::Element *E = usage.front(); E; E = E->next()) {
        const TextureUsage &entry = E->get();
        print_line(vformat("%s - %s %s", entry.path, humanize_size((uint64_t)entry.vram), entry.size));
    }
    print_line(vformat("Total VRAM usage: %s.", humanize_size((uint64_t)total)));
}

// Prints the cached resources that match at least one requested type, each with its metadata, and
// then a count per class. An empty list of types is reported as an error and nothing else is
// printed.
void _OS::print_resources_by_type(const Vector<String> &p_types) {
    ERR_FAIL_COND_MSG(p_types.size() == 0, "At least one type should be provided to print resources by type.");
    // Wrapped in a Variant so that the whole vector fills the single %s as one value.
    print_line(vformat("Resources currently in use for the following types: %s", Variant(p_types)));

    Map<String, int> type_count;
    List<Ref<Resource>> resources;
    ResourceCache::list_resources(&resources);
    for (const List<Ref<Resource>>::Element *E = resources.front(); E; E = E->next()) {
        const Ref<Resource> &resource = E->get();
        if (resource.is_null()) {
            continue; // released while the list was taken
        }
        // A flag, not a counter: a resource that matches two of the requested types, or a type
        // given twice, is still printed and counted once.
        bool found = false;
        for (int i = 0; i < p_types.size(); i++) {
            if (resource->is_class(p_types[i])) {
                found = true;
            }
        }
        if (!found) {
            continue;
        }
        // Counts go under the resource's own class and not under the requested name that matched.
        // Where is_class() accepts a base class, one requested type can therefore end in several
        // count lines.
        const String class_name = resource->get_class();
        // The zero is stored explicitly, so the increment below does not depend on what operator[]
        // puts in a new entry.
        if (!type_count.has(class_name)) {
            type_count[class_name] = 0;
        }
        type_count[class_name]++;
        print_line(vformat("%s: %s", class_name, resource->get_path()));
        // The names are taken once and the values fetched one by one. Metadata lines are indented
        // by two spaces to set them under their resource.
        const PoolStringArray metas = resource->get_meta_list();
        for (int i = 0; i < metas.size(); i++) {
            print_line(vformat("  %s: %s", metas[i], resource->get_meta(metas[i])));
        }
    }
    // A requested type without any matching resource has no entry in the map and so gets no line,
    // not even a zero.
    for (const Map<String, int>::Element *E = type_count.front(); E; E = E->next()) {
        print_line(vformat("%s count: %d", E->key(), E->value()));
    }
}

uint64_t _OS::get_static_memory_usage() const {
    return _os()->get_static_memory_usage();
}
uint64_t _OS::get_static_memory_peak_usage() const {
    return _os()->get_static_memory_peak_usage();
}
uint64_t _OS::get_dynamic_memory_usage() const {
    return _os()->get_dynamic_memory_usage();
}

void _OS::set_screen_orientation(ScreenOrientation p_orientation) {
    _os()->set_screen_orientation(p_orientation);
}
_OS::ScreenOrientation _OS::get_screen_orientation() const {
    // Converts back to the script-side enumeration; set_screen_orientation() passes the value the
    // other way. Both directions rely on matching numbers.
    return (ScreenOrientation)_os()->get_screen_orientation();
}
void _OS::set_keep_screen_on(bool p_enabled) {
    _os()->set_keep_screen_on(p_enabled);
}
bool _OS::is_keep_screen_on() const {
    return _os()->is_keep_screen_on();
}
bool _OS::has_touchscreen_ui_hint() const {
    return _os()->has_touchscreen_ui_hint();
}

_OS::PowerState _OS::get_power_state() {
    // As with the other enumerations, the number is kept, and scripts compare it with the
    // POWERSTATE constants.
    return (PowerState)_os()->get_power_state();
}
int _OS::get_power_seconds_left() {
    return _os()->get_power_seconds_left();
}
int _OS::get_power_percent_left() {
    return _os()->get_power_percent_left();
}

bool _OS::request_permission(const String &p_name) {
    return _os()->request_permission(p_name);
}
bool _OS::request_permissions() {
    return _os()->request_permissions();
}
// Copies a pooled array into a Vector in the same order. An empty list from OS gives an empty
// Vector.
Vector<String> _OS::get_granted_permissions() const {
    Vector<String> granted;
    const PoolStringArray list = _os()->get_granted_permissions();
    for (int i = 0; i < list.size(); i++) {
        granted.push_back(list[i]);
    }
    return granted;
}

Error _OS::native_video_play(String p_path, float p_volume, String p_audio_track, String p_subtitle_track) {
    return _os()->native_video_play(p_path, p_volume, p_audio_track, p_subtitle_track);
}
bool _OS::native_video_is_playing() {
    return _os()->native_video_is_playing();
}
void _OS::native_video_pause() {
    _os()->native_video_pause();
}
void _OS::native_video_unpause() {
    _os()->native_video_unpause();
}
void _OS::native_video_stop() {
    _os()->native_video_stop();
}

// -- Methods with logic of their own ------------------------------------------------------------------

int _OS::execute(const String &p_path, const Vector<String> &p_arguments, bool p_blocking, Array p_output,
                 bool p_read_stderr, bool p_open_console) {
    // The platform call wants a List, so the arguments are copied one by one. Each stays a
    // separate string and is not joined into a command line here.
    List<String> args;
    for (int i = 0; i < p_arguments.size(); i++) {
        args.push_back(p_arguments[i]);
    }
    // A starting value that differs from the -1 returned on failure. If OS reports success without
    // writing an id, a non-blocking call returns -2.
    OS::ProcessID pid = -2;
    int exitcode = 0;
    String pipe;
    const Error err =
        _os()->execute(p_path, args, p_blocking, &pid, &pipe, &exitcode, p_read_stderr, nullptr, p_open_console);
    // Done before the error test, so that output from an earlier run does not remain in the array
    // after a failed call. The array then receives the captured text as a single element, not one
    // per line; it is an empty string if OS wrote nothing.
    p_output.clear();
    (void)p_output.push_back(pipe); // reported by the array; the exit code still stands
    // Takes precedence over both results below: when OS reports an error, neither the exit code
    // nor the process id is returned.
    if (err != OK) {
        return -1;
    }
    // The meaning of the result depends on p_blocking: the program's exit code after waiting for
    // it, or the id of the started process, which kill() and is_process_running() accept. A
    // program that exits with 3 gives 3 when blocking and its process id otherwise.
    return p_blocking ? exitcode : (int)pid;
}

Error _OS::shell_open(String p_uri) {
    // Both branches only warn. The address is then passed on unchanged, so no conversion to a
    // system path takes place here. An address without either prefix goes through silently.
    if (p_uri.begins_with("res://")) {
        WARN_PRINT("Attempting to open an URL with the \"res://\" protocol. Use `ProjectSettings.globalize_path()` "
                   "to convert a Vexel-specific path to a system path before opening it with `OS.shell_open()`.");
    } else if (p_uri.begins_with("user://")) {
        WARN_PRINT("Attempting to open an URL with the \"user://\" protocol. Use `ProjectSettings.globalize_path()` "
                   "to convert a Vexel-specific path to a system path before opening it with `OS.shell_open()`.");
    }
    return _os()->shell_open(p_uri);
}

void _OS::set_exit_code(int p_code) {
    // The cast folds two tests into one: a negative code such as -1 becomes 4294967295 and fails
    // the same comparison as 126 does. 0 and 125 pass.
    if ((uint32_t)p_code > 125) {
        WARN_PRINT("For portability reasons, the exit code should be set between 0 and 125 (inclusive).");
    }
    // Reached after the warning as well, so an unusual code is reported but still set.
    _os()->set_exit_code(p_code);
}

// Ends the process on purpose, with the message in the error output. Script code after this call
// does not run.
void _OS::crash(const String &p_message) {
    CRASH_NOW_MSG(p_message);
}

void _OS::delay_usec(int p_usec) const {
    // The test must precede the cast to unsigned: -1 would become 4294967295 microseconds, a sleep
    // of about 71 minutes. Zero is accepted.
    ERR_FAIL_COND_MSG(p_usec < 0, vformat("Can't sleep for %d microseconds. The delay provided must be greater "
                                          "than or equal to 0 microseconds.",
                                          p_usec));
    _os()->delay_usec((uint32_t)p_usec);
}

void _OS::delay_msec(int p_msec) const {
    // A negative value would turn into an enormous unsigned delay at the cast. The 64-bit type
    // matters for large ones: from 4294968 ms on, the same delay in microseconds no longer fits in
    // 32 bits.
    ERR_FAIL_COND_MSG(p_msec < 0, vformat("Can't sleep for %d milliseconds. The delay provided must be greater "
                                          "than or equal to 0 milliseconds.",
                                          p_msec));
    // In steps, so a long delay is not cut short by a 32-bit microsecond count.
    _os()->delay_msec((uint64_t)p_msec);
}

Dictionary _OS::get_date(bool p_utc) const {
    // The struct is read once, so the fields below belong to the same moment.
    const OS::Date date = _os()->get_date(p_utc);
    Dictionary dated;
    dated["year"] = date.year;
    dated["month"] = date.month;
    dated["day"] = date.day;
    dated["weekday"] = date.weekday;
    dated["dst"] = date.dst;
    return dated;
}

// The companion of get_date(). Its three keys do not occur in the other Dictionary, which is what
// lets get_datetime() merge the two.
Dictionary _OS::get_time(bool p_utc) const {
    const OS::Time time = _os()->get_time(p_utc);
    Dictionary timed;
    timed["hour"] = time.hour;
    timed["minute"] = time.minute;
    timed["second"] = time.second;
    return timed;
}

Dictionary _OS::get_datetime(bool p_utc) const {
    Dictionary dated = get_date(p_utc);
    Dictionary timed = get_time(p_utc);
    const Array keys = timed.keys();
    // Copies the time fields into the date Dictionary. The key sets are disjoint, so nothing is
    // overwritten and the result has eight keys: five from get_date() and three from get_time().
    // Pass the same p_utc to both, or the parts would refer to different zones.
    for (int i = 0; i < keys.size(); i++) {
        dated[keys[i]] = timed[keys[i]];
    }
    return dated;
}

// Carries the bias over as OS gives it. The conversions between Unix time and Dictionary below do
// not apply it.
Dictionary _OS::get_time_zone_info() const {
    const OS::TimeZoneInfo info = _os()->get_time_zone_info();
    Dictionary infod;
    infod["bias"] = info.bias;
    infod["name"] = info.name;
    return infod;
}

int64_t _OS::get_unix_time_from_datetime(Dictionary p_datetime) const {
    // Returns 0 after reporting the error, as the other checks here do. 0 is also the valid answer
    // for 1970-01-01 00:00:00, so a caller cannot tell the two apart by the value.
    ERR_FAIL_COND_V_MSG(p_datetime.empty(), 0, "Invalid datetime Dictionary: Dictionary is empty");
    // Reads one field, or its default when the key is absent. Keys that are not asked for, such as
    // "weekday" and "dst", are ignored, so the Dictionary from get_datetime() can be passed as it
    // is.
    auto read = [&](const char *p_key, uint32_t p_default) -> uint32_t {
        // A negative number wraps when made unsigned: a second of -1 becomes 4294967295 and is
        // caught by the upper bound below, without a test of its own.
        return p_datetime.has(p_key) ? (uint32_t)(int64_t)p_datetime[p_key] : p_default;
    };
    // The defaults together spell the start of 1970, so a partial Dictionary is enough. With only
    // a year of 2000, the result is 10957 * 86400 = 946684800.
    const uint32_t second = read("second", 0);
    const uint32_t minute = read("minute", 0);
    const uint32_t hour = read("hour", 0);
    const uint32_t day = read("day", 1);
    const uint32_t month = read("month", 1);
    const uint32_t year = read("year", 1970);

    ERR_FAIL_COND_V_MSG(second > 59, 0, "Invalid second value of: " + itos(second) + ".");
    ERR_FAIL_COND_V_MSG(minute > 59, 0, "Invalid minute value of: " + itos(minute) + ".");
    ERR_FAIL_COND_V_MSG(hour > 23, 0, "Invalid hour value of: " + itos(hour) + ".");
    ERR_FAIL_COND_V_MSG(year == 0, 0, "Years before 1 AD are not supported. Value passed: " + itos(year) + ".");
    // Has to come before the table lookups: month - 1 is used as an index, and for month 0 the
    // unsigned subtraction would wrap far outside the table.
    ERR_FAIL_COND_V_MSG(month > 12 || month == 0, 0, "Invalid month value of: " + itos(month) + ".");
    const int leap = _is_leap(year) ? 1 : 0;
    // Needs both year and month settled first, since February depends on the leap flag. February
    // 29 is accepted for 2024 and rejected for 2023, where the limit is 28.
    const uint32_t days_in_month = MONTH_DAYS[leap][month - 1];
    ERR_FAIL_COND_V_MSG(day == 0 || day > days_in_month, 0,
                        "Invalid day value of: " + itos(day) + ". It should be comprised between 1 and " +
                            itos(days_in_month) + " for month " + itos(month) + ".");

    // Whole days since 1970, with the date's own day not yet elapsed, hence day - 1; day is at
    // least 1 here, so that cannot wrap. For 2024-03-01: 19723 days to the year, 60 before March
    // in a leap year, plus 0, makes 19783.
    const int64_t days = _days_to_year((int64_t)year) + DAYS_BEFORE_MONTH[leap][month - 1] + (int64_t)(day - 1);
    // Evaluated in 64 bits, so dates beyond 2038 do not overflow. For 12:30:15 on the day above:
    // 19783 * 86400 = 1709251200, plus 43200 + 1800 + 15, gives 1709296215. The fields are taken
    // as UTC.
    return days * SECONDS_PER_DAY + (int64_t)hour * 3600 + (int64_t)minute * 60 + (int64_t)second;
}

Dictionary _OS::get_datetime_from_unix_time(int64_t p_unix_time_val) const {
    // Floor division, so that the time of day never goes negative.
    int64_t days = p_unix_time_val / SECONDS_PER_DAY;
    // Has the sign of the input at first. For -1 it is -1 with days at 0; the correction makes it
    // 86399 and days -1, which is 1969-12-31 23:59:59.
    int64_t clock = p_unix_time_val % SECONDS_PER_DAY;
    if (clock < 0) {
        clock += SECONDS_PER_DAY;
        days--;
    }
    // Day 0 was a Thursday, which is 4 when Sunday is 0. The 11 is that 4 plus 7: days % 7 can be
    // as low as -6, and the extra week keeps the sum positive. Day -1 gives (-1 + 11) % 7 = 3,
    // Wednesday.
    const int64_t weekday = ((days % 7) + 11) % 7;

    // The year by an estimate corrected by at most a step either way, not by walking from 1970.
    int64_t year = 1970 + days / 366;
    // Truncating division needs another form before 1970. For day -1, -366 / 365 is -1 and the
    // estimate is 1969. For day -365 it is 1968, and the first loop below moves it to 1969, whose
    // January 1 that day is.
    if (days < 0) {
        year = 1970 + (days - 365) / 365;
    }
    // The two loops, not the estimate, settle the year. After them _days_to_year(year) <= days <
    // _days_to_year(year + 1). Day 365 shows the first at work: the estimate is 1970, but 1971
    // starts on day 365, so the year moves up by one.
    while (_days_to_year(year + 1) <= days) {
        year++;
    }
    while (_days_to_year(year) > days) {
        year--;
    }
    // Counted from 0 and, by the bounds just established, smaller than the length of the year.
    // That is what stops the month loop below at December at the latest, inside the table.
    int64_t day_of_year = days - _days_to_year(year);
    const int leap = _is_leap(year) ? 1 : 0;
    int month = 0;
    // Takes off whole months while at least one fits. Day 19783 is day 60 of 2024: minus 31 leaves
    // 29, minus 29 leaves 0 with month at 2, so March 1.
    while (day_of_year >= MONTH_DAYS[leap][month]) {
        day_of_year -= MONTH_DAYS[leap][month];
        month++;
    }

    Dictionary timed;
    // Clock is now between 0 and 86399. For 45015 the three fields are 12, then 1815 / 60 = 30,
    // then 15.
    timed["hour"] = clock / 3600;
    timed["minute"] = (clock % 3600) / 60;
    timed["second"] = clock % 60;
    timed["year"] = year;
    // Month and day were counted from 0 above and go back to counting from 1, as
    // get_unix_time_from_datetime() expects them. There is no "dst" key, unlike in get_date(),
    // because the result is in UTC.
    timed["month"] = month + 1;
    timed["day"] = day_of_year + 1;
    timed["weekday"] = weekday;
    return timed;
}

String _OS::get_locale_language() const {
    // Three characters leave room for both two- and three-letter language codes, and the separator
    // is dropped if it was caught: "en_US" gives "en_" and then "en", while "fil_PH" gives "fil".
    return _os()->get_locale().left(3).replace("_", "");
}

String _OS::get_latin_keyboard_variant() const {
    // Turns the number from OS into a layout name. The order of the cases must follow the
    // numbering there; a number without a case yields "ERROR" instead of failing.
    switch (_os()->get_latin_keyboard_variant()) {
    case 0:
        return "QWERTY";
    case 1:
        return "QWERTZ";
    case 2:
        return "AZERTY";
    case 3:
        return "QZERTY";
    case 4:
        return "DVORAK";
    case 5:
        return "NEO";
    case 6:
        return "COLEMAK";
    default:
        return "ERROR";
    }
}

bool _OS::is_scancode_unicode(uint32_t p_unicode) const {
    // True for codes outside two inclusive ranges. The codes between them, 0x1000034 to 0x100003F,
    // count as outside, and so does a plain code such as 0x41.
    return !((p_unicode >= 0x1000001 && p_unicode <= 0x1000033) || (p_unicode >= 0x1000040 && p_unicode <= 0x1000067));
}

int _OS::find_scancode_from_string(const String &p_code) const {
    return find_keycode(p_code);
}

// No thread is given as an argument: it is the calling thread that is named, so call it from the
// thread in question.
Error _OS::set_thread_name(const String &p_name) {
    return Thread::set_name(p_name);
}

// Comparing this with get_main_thread_id() tells a script whether it is running on the main
// thread.
uint64_t _OS::get_thread_caller_id() const {
    return Thread::get_caller_id();
}

uint64_t _OS::get_main_thread_id() const {
    return Thread::get_main_id();
}

// The setter half of the "vsync_enabled" property, whose getter is is_vsync_enabled() in the
// forwarding section.
void _OS::set_use_vsync(bool p_enable) {
    _os()->set_use_vsync(p_enable);
}

// A static switch on FileAccess, so it applies to the whole process and not just to files opened
// through this object.
void _OS::set_use_file_access_save_and_swap(bool p_enable) {
    FileAccess::set_save_and_swap(p_enable);
}

// -- Registration -------------------------------------------------------------------------------------

#define BIND_OS_CONSTANT(m_constant)                                                                                   \
    ClassDB::bind_integer_constant(get_class_static(), StringName(), #m_constant, m_constant)

// Registers methods first, then properties, then documented defaults, then constants. Scripts see
// the strings given here, not the C++ names, so changing a string breaks scripts that use it.
// Properties refer to their setter and getter by these strings, so a renamed binding has to be
// changed in both places.
void _OS::_bind_methods() {
    ClassDB::bind_method("set_clipboard", &_OS::set_clipboard);
    ClassDB::bind_method("get_clipboard", &_OS::get_clipboard);
    ClassDB::bind_method("has_clipboard", &_OS::has_clipboard);

    ClassDB::bind_method("global_menu_add_item", &_OS::global_menu_add_item);
    ClassDB::bind_method("global_menu_add_separator", &_OS::global_menu_add_separator);
    ClassDB::bind_method("global_menu_remove_item", &_OS::global_menu_remove_item);
    ClassDB::bind_method("global_menu_clear", &_OS::global_menu_clear);

    ClassDB::bind_method("get_video_driver_count", &_OS::get_video_driver_count);
    ClassDB::bind_method("get_video_driver_name", &_OS::get_video_driver_name);
    ClassDB::bind_method("get_current_video_driver", &_OS::get_current_video_driver);
    ClassDB::bind_method("get_audio_driver_count", &_OS::get_audio_driver_count);
    ClassDB::bind_method("get_audio_driver_name", &_OS::get_audio_driver_name);
    ClassDB::bind_method("get_connected_midi_inputs", &_OS::get_connected_midi_inputs);
    ClassDB::bind_method("open_midi_inputs", &_OS::open_midi_inputs);
    ClassDB::bind_method("close_midi_inputs", &_OS::close_midi_inputs);

    ClassDB::bind_method("get_screen_count", &_OS::get_screen_count);
    ClassDB::bind_method("get_current_screen", &_OS::get_current_screen);
    ClassDB::bind_method("set_current_screen", &_OS::set_current_screen);
    // Values after the method pointer are defaults for the last parameters. Here -1 stands in for
    // p_screen when a script leaves it out, and is passed to OS as is.
    ClassDB::bind_method("get_screen_position", &_OS::get_screen_position, -1);
    ClassDB::bind_method("get_screen_size", &_OS::get_screen_size, -1);
    ClassDB::bind_method("get_screen_dpi", &_OS::get_screen_dpi, -1);
    ClassDB::bind_method("get_screen_scale", &_OS::get_screen_scale, -1);
    ClassDB::bind_method("get_screen_max_scale", &_OS::get_screen_max_scale);
    ClassDB::bind_method("get_screen_refresh_rate", &_OS::get_screen_refresh_rate, -1);
    ClassDB::bind_method("get_window_position", &_OS::get_window_position);
    ClassDB::bind_method("set_window_position", &_OS::set_window_position);
    ClassDB::bind_method("get_window_size", &_OS::get_window_size);
    ClassDB::bind_method("get_max_window_size", &_OS::get_max_window_size);
    ClassDB::bind_method("get_min_window_size", &_OS::get_min_window_size);
    ClassDB::bind_method("set_max_window_size", &_OS::set_max_window_size);
    ClassDB::bind_method("set_min_window_size", &_OS::set_min_window_size);
    ClassDB::bind_method("set_window_size", &_OS::set_window_size);
    ClassDB::bind_method("get_window_safe_area", &_OS::get_window_safe_area);
    ClassDB::bind_method("get_display_cutouts", &_OS::get_display_cutouts);
    ClassDB::bind_method("set_window_fullscreen", &_OS::set_window_fullscreen);
    ClassDB::bind_method("is_window_fullscreen", &_OS::is_window_fullscreen);
    ClassDB::bind_method("set_window_resizable", &_OS::set_window_resizable);
    ClassDB::bind_method("is_window_resizable", &_OS::is_window_resizable);
    ClassDB::bind_method("set_window_minimized", &_OS::set_window_minimized);
    ClassDB::bind_method("is_window_minimized", &_OS::is_window_minimized);
    ClassDB::bind_method("set_window_maximized", &_OS::set_window_maximized);
    ClassDB::bind_method("is_window_maximized", &_OS::is_window_maximized);
    ClassDB::bind_method("set_window_always_on_top", &_OS::set_window_always_on_top);
    ClassDB::bind_method("is_window_always_on_top", &_OS::is_window_always_on_top);
    ClassDB::bind_method("is_window_focused", &_OS::is_window_focused);
    ClassDB::bind_method("request_attention", &_OS::request_attention);
    ClassDB::bind_method("get_real_window_size", &_OS::get_real_window_size);
    ClassDB::bind_method("center_window", &_OS::center_window);
    ClassDB::bind_method("move_window_to_foreground", &_OS::move_window_to_foreground);
    ClassDB::bind_method("get_native_handle", &_OS::get_native_handle);
    ClassDB::bind_method("set_borderless_window", &_OS::set_borderless_window);
    ClassDB::bind_method("get_borderless_window", &_OS::get_borderless_window);
    ClassDB::bind_method("get_window_per_pixel_transparency_enabled", &_OS::get_window_per_pixel_transparency_enabled);
    ClassDB::bind_method("set_window_per_pixel_transparency_enabled", &_OS::set_window_per_pixel_transparency_enabled);
    ClassDB::bind_method("set_ime_active", &_OS::set_ime_active);
    ClassDB::bind_method("set_ime_position", &_OS::set_ime_position);
    ClassDB::bind_method("get_ime_selection", &_OS::get_ime_selection);
    ClassDB::bind_method("get_ime_text", &_OS::get_ime_text);

    ClassDB::bind_method("set_screen_orientation", &_OS::set_screen_orientation);
    ClassDB::bind_method("get_screen_orientation", &_OS::get_screen_orientation);
    ClassDB::bind_method("set_keep_screen_on", &_OS::set_keep_screen_on);
    ClassDB::bind_method("is_keep_screen_on", &_OS::is_keep_screen_on);
    ClassDB::bind_method("has_touchscreen_ui_hint", &_OS::has_touchscreen_ui_hint);
    ClassDB::bind_method("set_window_title", &_OS::set_window_title);
    ClassDB::bind_method("set_window_mouse_passthrough", &_OS::set_window_mouse_passthrough);

    ClassDB::bind_method("set_low_processor_usage_mode", &_OS::set_low_processor_usage_mode);
    ClassDB::bind_method("is_in_low_processor_usage_mode", &_OS::is_in_low_processor_usage_mode);
    ClassDB::bind_method("set_low_processor_usage_mode_sleep_usec", &_OS::set_low_processor_usage_mode_sleep_usec);
    ClassDB::bind_method("get_low_processor_usage_mode_sleep_usec", &_OS::get_low_processor_usage_mode_sleep_usec);
    ClassDB::bind_method("get_processor_count", &_OS::get_processor_count);
    ClassDB::bind_method("get_processor_name", &_OS::get_processor_name);

    ClassDB::bind_method("get_executable_path", &_OS::get_executable_path);
    // Four defaults for the last four of six parameters: blocking, an output array, no reading of
    // stderr, no console. The path and the argument vector stay required. A script thus waits for
    // the program unless it asks not to.
    ClassDB::bind_method("execute", &_OS::execute, true, Array(), false, false);
    ClassDB::bind_method("kill", &_OS::kill);
    ClassDB::bind_method("shell_open", &_OS::shell_open);
    ClassDB::bind_method("is_process_running", &_OS::is_process_running);
    ClassDB::bind_method("get_process_id", &_OS::get_process_id);

    ClassDB::bind_method("get_environment", &_OS::get_environment);
    ClassDB::bind_method("set_environment", &_OS::set_environment);
    ClassDB::bind_method("has_environment", &_OS::has_environment);

    ClassDB::bind_method("get_name", &_OS::get_name);
    ClassDB::bind_method("get_cmdline_args", &_OS::get_cmdline_args);

    // False for p_utc means local time unless a script asks for UTC; the next two bindings do the
    // same. Pass true if the result is meant for get_unix_time_from_datetime(), which applies no
    // zone.
    ClassDB::bind_method("get_datetime", &_OS::get_datetime, false);
    ClassDB::bind_method("get_date", &_OS::get_date, false);
    ClassDB::bind_method("get_time", &_OS::get_time, false);
    ClassDB::bind_method("get_time_zone_info", &_OS::get_time_zone_info);
    ClassDB::bind_method("get_unix_time", &_OS::get_unix_time);
    ClassDB::bind_method("get_datetime_from_unix_time", &_OS::get_datetime_from_unix_time);
    ClassDB::bind_method("get_unix_time_from_datetime", &_OS::get_unix_time_from_datetime);
    ClassDB::bind_method("get_system_time_secs", &_OS::get_system_time_secs);
    ClassDB::bind_method("get_system_time_msecs", &_OS::get_system_time_msecs);

    ClassDB::bind_method("set_native_icon", &_OS::set_native_icon);

    ClassDB::bind_method("get_exit_code", &_OS::get_exit_code);
    ClassDB::bind_method("set_exit_code", &_OS::set_exit_code);

    ClassDB::bind_method("delay_usec", &_OS::delay_usec);
    ClassDB::bind_method("delay_msec", &_OS::delay_msec);
    ClassDB::bind_method("get_ticks_msec", &_OS::get_ticks_msec);
    ClassDB::bind_method("get_ticks_usec", &_OS::get_ticks_usec);
    ClassDB::bind_method("get_splash_tick_msec", &_OS::get_splash_tick_msec);
    ClassDB::bind_method("get_locale", &_OS::get_locale);
    ClassDB::bind_method("get_locale_language", &_OS::get_locale_language);
    ClassDB::bind_method("get_latin_keyboard_variant", &_OS::get_latin_keyboard_variant);
    ClassDB::bind_method("get_model_name", &_OS::get_model_name);

    ClassDB::bind_method("keyboard_get_layout_count", &_OS::keyboard_get_layout_count);
    ClassDB::bind_method("keyboard_get_current_layout", &_OS::keyboard_get_current_layout);
    ClassDB::bind_method("keyboard_set_current_layout", &_OS::keyboard_set_current_layout);
    ClassDB::bind_method("keyboard_get_layout_language", &_OS::keyboard_get_layout_language);
    ClassDB::bind_method("keyboard_get_layout_name", &_OS::keyboard_get_layout_name);
    ClassDB::bind_method("keyboard_get_scancode_from_physical", &_OS::keyboard_get_scancode_from_physical);

    ClassDB::bind_method("can_draw", &_OS::can_draw);
    ClassDB::bind_method("is_userfs_persistent", &_OS::is_userfs_persistent);
    ClassDB::bind_method("is_stdout_verbose", &_OS::is_stdout_verbose);
    ClassDB::bind_method("can_use_threads", &_OS::can_use_threads);
    ClassDB::bind_method("is_debug_build", &_OS::is_debug_build);

    ClassDB::bind_method("dump_memory_to_file", &_OS::dump_memory_to_file);
    ClassDB::bind_method("dump_resources_to_file", &_OS::dump_resources_to_file);
    ClassDB::bind_method("has_virtual_keyboard", &_OS::has_virtual_keyboard);
    ClassDB::bind_method("show_virtual_keyboard", &_OS::show_virtual_keyboard, "", false);
    ClassDB::bind_method("hide_virtual_keyboard", &_OS::hide_virtual_keyboard);
    ClassDB::bind_method("get_virtual_keyboard_height", &_OS::get_virtual_keyboard_height);
    ClassDB::bind_method("print_resources_in_use", &_OS::print_resources_in_use, false);
    ClassDB::bind_method("print_all_resources", &_OS::print_all_resources, "");

    ClassDB::bind_method("print_all_textures_by_size", &_OS::print_all_textures_by_size);
    ClassDB::bind_method("print_resources_by_type", &_OS::print_resources_by_type);
    ClassDB::bind_method("get_static_memory_usage", &_OS::get_static_memory_usage);
    ClassDB::bind_method("get_static_memory_peak_usage", &_OS::get_static_memory_peak_usage);
    ClassDB::bind_method("get_dynamic_memory_usage", &_OS::get_dynamic_memory_usage);

    ClassDB::bind_method("move_to_trash", &_OS::move_to_trash);
    ClassDB::bind_method("get_user_data_dir", &_OS::get_user_data_dir);
    // The single default belongs to the last parameter, p_shared_storage; the directory itself
    // must be given.
    ClassDB::bind_method("get_system_dir", &_OS::get_system_dir, true);
    ClassDB::bind_method("get_config_dir", &_OS::get_config_dir);
    ClassDB::bind_method("get_data_dir", &_OS::get_data_dir);
    ClassDB::bind_method("get_cache_dir", &_OS::get_cache_dir);
    ClassDB::bind_method("get_unique_id", &_OS::get_unique_id);

    ClassDB::bind_method("is_ok_left_and_cancel_right", &_OS::is_ok_left_and_cancel_right);

    ClassDB::bind_method("native_video_play", &_OS::native_video_play);
    ClassDB::bind_method("native_video_is_playing", &_OS::native_video_is_playing);
    ClassDB::bind_method("native_video_stop", &_OS::native_video_stop);
    ClassDB::bind_method("native_video_pause", &_OS::native_video_pause);
    ClassDB::bind_method("native_video_unpause", &_OS::native_video_unpause);

    ClassDB::bind_method("get_scancode_string", &_OS::get_scancode_string);
    ClassDB::bind_method("is_scancode_unicode", &_OS::is_scancode_unicode);
    ClassDB::bind_method("find_scancode_from_string", &_OS::find_scancode_from_string);

    ClassDB::bind_method("set_use_file_access_save_and_swap", &_OS::set_use_file_access_save_and_swap);

    // The default is the title, the second parameter. The message has to be supplied.
    ClassDB::bind_method("alert", &_OS::alert, "Alert!");
    ClassDB::bind_method("crash", &_OS::crash);

    ClassDB::bind_method("set_thread_name", &_OS::set_thread_name);
    ClassDB::bind_method("get_thread_caller_id", &_OS::get_thread_caller_id);
    ClassDB::bind_method("get_main_thread_id", &_OS::get_main_thread_id);

    ClassDB::bind_method("set_use_vsync", &_OS::set_use_vsync);
    ClassDB::bind_method("is_vsync_enabled", &_OS::is_vsync_enabled);
    ClassDB::bind_method("set_vsync_via_compositor", &_OS::set_vsync_via_compositor);
    ClassDB::bind_method("is_vsync_via_compositor_enabled", &_OS::is_vsync_via_compositor_enabled);
    ClassDB::bind_method("set_delta_smoothing", &_OS::set_delta_smoothing);
    ClassDB::bind_method("is_delta_smoothing_enabled", &_OS::is_delta_smoothing_enabled);

    ClassDB::bind_method("has_feature", &_OS::has_feature);

    ClassDB::bind_method("get_power_state", &_OS::get_power_state);
    ClassDB::bind_method("get_power_seconds_left", &_OS::get_power_seconds_left);
    ClassDB::bind_method("get_power_percent_left", &_OS::get_power_percent_left);

    ClassDB::bind_method("request_permission", &_OS::request_permission);
    ClassDB::bind_method("request_permissions", &_OS::request_permissions);
    ClassDB::bind_method("get_granted_permissions", &_OS::get_granted_permissions);

    ClassDB::bind_method("get_tablet_driver_count", &_OS::get_tablet_driver_count);
    ClassDB::bind_method("get_tablet_driver_name", &_OS::get_tablet_driver_name);
    ClassDB::bind_method("get_current_tablet_driver", &_OS::get_current_tablet_driver);
    ClassDB::bind_method("set_current_tablet_driver", &_OS::set_current_tablet_driver);

    // Properties and their defaults are filed under this literal, whereas BIND_OS_CONSTANT asks
    // get_class_static(). Both must name the same class, or the properties would be separated from
    // the methods they call.
    const char *cls = "_OS";
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "tablet_driver"), "set_current_tablet_driver",
                          "get_current_tablet_driver");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "clipboard"), "set_clipboard", "get_clipboard");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "current_screen"), "set_current_screen",
                          "get_current_screen");
    // Assigning the property goes through set_exit_code(), so its range warning appears for
    // assignments as well as for direct calls.
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "exit_code"), "set_exit_code", "get_exit_code");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "vsync_enabled"), "set_use_vsync", "is_vsync_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "vsync_via_compositor"), "set_vsync_via_compositor",
                          "is_vsync_via_compositor_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "delta_smoothing"), "set_delta_smoothing",
                          "is_delta_smoothing_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "low_processor_usage_mode"), "set_low_processor_usage_mode",
                          "is_in_low_processor_usage_mode");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "low_processor_usage_mode_sleep_usec"),
                          "set_low_processor_usage_mode_sleep_usec", "get_low_processor_usage_mode_sleep_usec");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "keep_screen_on"), "set_keep_screen_on",
                          "is_keep_screen_on");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "min_window_size"), "set_min_window_size",
                          "get_min_window_size");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "max_window_size"), "set_max_window_size",
                          "get_max_window_size");
    // The enumeration labels are matched to values by position, starting at 0. They follow the
    // order of the SCREEN_ORIENTATION constants registered below; a new orientation has to go into
    // both lists at the same place.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::INT, "screen_orientation", PROPERTY_HINT_ENUM,
                                       "Landscape,Portrait,Reverse Landscape,Reverse Portrait,Sensor Landscape,"
                                       "Sensor Portrait,Sensor"),
                          "set_screen_orientation", "get_screen_orientation");
    // Groups the properties that follow and whose names begin with the prefix. This is why the
    // border property is called window_borderless although its methods are set_borderless_window()
    // and get_borderless_window(). The minimum and maximum size do not carry the prefix and are
    // registered before the group.
    ClassDB::add_property_group(cls, "Window", "window_");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_borderless"), "set_borderless_window",
                          "get_borderless_window");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_per_pixel_transparency_enabled"),
                          "set_window_per_pixel_transparency_enabled", "get_window_per_pixel_transparency_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_fullscreen"), "set_window_fullscreen",
                          "is_window_fullscreen");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_maximized"), "set_window_maximized",
                          "is_window_maximized");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_minimized"), "set_window_minimized",
                          "is_window_minimized");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "window_resizable"), "set_window_resizable",
                          "is_window_resizable");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "window_position"), "set_window_position",
                          "get_window_position");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "window_size"), "set_window_size", "get_window_size");

    // Documented defaults: what generated documentation shows, never the values of the machine it
    // was generated on.
    ClassDB::set_property_default(cls, "clipboard", "");
    // Entries like this one affect documentation only. They do not call the setters, so changing a
    // value here does not change how the engine starts.
    ClassDB::set_property_default(cls, "current_screen", 0);
    ClassDB::set_property_default(cls, "tablet_driver", "");
    ClassDB::set_property_default(cls, "exit_code", 0);
    ClassDB::set_property_default(cls, "vsync_enabled", true);
    ClassDB::set_property_default(cls, "vsync_via_compositor", false);
    ClassDB::set_property_default(cls, "low_processor_usage_mode", false);
    // In microseconds, like the property itself.
    ClassDB::set_property_default(cls, "low_processor_usage_mode_sleep_usec", 6900);
    ClassDB::set_property_default(cls, "keep_screen_on", true);
    ClassDB::set_property_default(cls, "min_window_size", Vector2());
    ClassDB::set_property_default(cls, "max_window_size", Vector2());
    // 0 selects the first label of the orientation hint above, "Landscape".
    ClassDB::set_property_default(cls, "screen_orientation", 0);
    ClassDB::set_property_default(cls, "window_borderless", false);
    ClassDB::set_property_default(cls, "window_per_pixel_transparency_enabled", false);
    ClassDB::set_property_default(cls, "window_fullscreen", false);
    ClassDB::set_property_default(cls, "window_maximized", false);
    ClassDB::set_property_default(cls, "window_minimized", false);
    ClassDB::set_property_default(cls, "window_resizable", true);
    ClassDB::set_property_default(cls, "window_position", Vector2());
    ClassDB::set_property_default(cls, "window_size", Vector2());

    // The macro turns the identifier into its script name and passes its value along, so the two
    // cannot drift apart. The enumeration name is left empty, which registers the constants
    // directly on the class.
    BIND_OS_CONSTANT(VIDEO_DRIVER_GLES2);
    BIND_OS_CONSTANT(VIDEO_DRIVER_GLES3);

    // For comparison with the "weekday" field. get_datetime_from_unix_time() counts Sunday as 0,
    // so the day constants have to start there too.
    BIND_OS_CONSTANT(DAY_SUNDAY);
    BIND_OS_CONSTANT(DAY_MONDAY);
    BIND_OS_CONSTANT(DAY_TUESDAY);
    BIND_OS_CONSTANT(DAY_WEDNESDAY);
    BIND_OS_CONSTANT(DAY_THURSDAY);
    BIND_OS_CONSTANT(DAY_FRIDAY);
    BIND_OS_CONSTANT(DAY_SATURDAY);

    // For comparison with the "month" field, which counts from 1. They are not indexes into the
    // month tables above, which count from 0.
    BIND_OS_CONSTANT(MONTH_JANUARY);
    BIND_OS_CONSTANT(MONTH_FEBRUARY);
    BIND_OS_CONSTANT(MONTH_MARCH);
    BIND_OS_CONSTANT(MONTH_APRIL);
    BIND_OS_CONSTANT(MONTH_MAY);
    BIND_OS_CONSTANT(MONTH_JUNE);
    BIND_OS_CONSTANT(MONTH_JULY);
    BIND_OS_CONSTANT(MONTH_AUGUST);
    BIND_OS_CONSTANT(MONTH_SEPTEMBER);
    BIND_OS_CONSTANT(MONTH_OCTOBER);
    BIND_OS_CONSTANT(MONTH_NOVEMBER);
    BIND_OS_CONSTANT(MONTH_DECEMBER);

    // The values that get_native_handle() takes as its argument.
    BIND_OS_CONSTANT(APPLICATION_HANDLE);
    BIND_OS_CONSTANT(DISPLAY_HANDLE);
    BIND_OS_CONSTANT(WINDOW_HANDLE);
    BIND_OS_CONSTANT(WINDOW_VIEW);
    BIND_OS_CONSTANT(OPENGL_CONTEXT);

    // Kept in the same order as the labels in the "screen_orientation" hint.
    BIND_OS_CONSTANT(SCREEN_ORIENTATION_LANDSCAPE);
    BIND_OS_CONSTANT(SCREEN_ORIENTATION_PORTRAIT);
    BIND_OS_CONSTANT(SCREEN_ORIENTATION_REVERSE_LANDSCAPE);
    BIND_OS_CONSTANT(SCREEN_ORIENTATION_REVERSE_PORTRAIT);
    BIND_OS_CONSTANT(SCREEN_ORIENTATION_SENSOR_LANDSCAPE);
    BIND_OS_CONSTANT(SCREEN_ORIENTATION_SENSOR_PORTRAIT);
    BIND_OS_CONSTANT(SCREEN_ORIENTATION_SENSOR);

    // Arguments for get_system_dir().
    BIND_OS_CONSTANT(SYSTEM_DIR_DESKTOP);
    BIND_OS_CONSTANT(SYSTEM_DIR_DCIM);
    BIND_OS_CONSTANT(SYSTEM_DIR_DOCUMENTS);
    BIND_OS_CONSTANT(SYSTEM_DIR_DOWNLOADS);
    BIND_OS_CONSTANT(SYSTEM_DIR_MOVIES);
    BIND_OS_CONSTANT(SYSTEM_DIR_MUSIC);
    BIND_OS_CONSTANT(SYSTEM_DIR_PICTURES);
    BIND_OS_CONSTANT(SYSTEM_DIR_RINGTONES);

    // The possible answers of get_power_state(), which casts the number from OS to this
    // enumeration.
    BIND_OS_CONSTANT(POWERSTATE_UNKNOWN);
    BIND_OS_CONSTANT(POWERSTATE_ON_BATTERY);
    BIND_OS_CONSTANT(POWERSTATE_NO_BATTERY);
    BIND_OS_CONSTANT(POWERSTATE_CHARGING);
    BIND_OS_CONSTANT(POWERSTATE_CHARGED);
}
