#ifndef VEXEL_ENGINE_H
#define VEXEL_ENGINE_H

// Engine: the process-wide singleton for facts about the running engine. So far it answers the
// informational queries (version, donors); the engine settings it also owns come with them later.
//
// Every query builds a new value from constants fixed at build time: nothing is cached, and any
// thread may ask.

#include "core/variant/dictionary.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"

class Object;

class Engine {
public:
    // An object published under a name for scripts ("OS", "ProjectSettings" ...); may be null.
    struct Singleton {
        StringName name;
        Object *ptr = nullptr;
        Singleton(const StringName &p_name = StringName(), Object *p_ptr = nullptr) : name(p_name), ptr(p_ptr) {}
    };

private:
    static Engine *singleton; // the live instance; null while there is none

    // Filled during start-up on the main thread, read-only afterwards: no lock.
    List<Singleton> _singletons;               // publication order, repeats kept
    Map<StringName, Object *> _singleton_ptrs; // the latest object per name

    uint32_t _frame_delay = 0; // milliseconds slept after every frame; 0 = none
    int _target_fps = 0;       // frame-rate limit; 0 = unlimited

    // Advanced by the main loop: physics steps and frames run so far, and whether a physics step
    // is running now. The input state compares them to tell changes made in the current frame.
    uint64_t _physics_frames = 0;
    uint64_t _idle_frames = 0;
    bool _in_physics = false;

    // Timing of the run loop: written by the frame iteration (main thread), read by anyone.
    int _iterations_per_second = 60; // physics steps per second; always above 0
    float _physics_jitter_fix = 0.5f;
    float _time_scale = 1.0f;
    float _fps = 1.0f;                            // frames counted in the last whole second
    uint64_t _frame_ticks = 0;                    // reference time of the current frame, microseconds
    float _frame_step = 0.0f;                     // idle step of the current frame, seconds
    float _physics_interpolation_fraction = 0.0f; // of one physics step, 0 to 1
    uint64_t _frames_drawn = 0;
    bool _gpu_pixel_snap = false;
    bool _portals_active = false; // a room conversion is loaded in the rooms-and-portals system

public:
    static Engine *get_singleton() { return singleton; }

    // "major", "minor", "patch", "hex", "status", "build", "year", "hash" ("unknown" when the build
    // has no revision) and "string" (e.g. "3.5-rc8 (official)"), in that order.
    Dictionary get_version_info() const;
    // Each donor tier's key mapped to an Array of its names (Strings), tiers in a fixed order; a tier
    // without names still has its key, with an empty Array.
    Dictionary get_donor_info() const;

    // The readable version from the fields of a version dictionary: major.minor, ".patch" only
    // when patch is not 0, then "-status (build)".
    static String _compose_version_string(const Dictionary &p_info);

    // Frame pacing read by OS::add_frame_delay. A negative target frame rate is stored as 0.
    void set_frame_delay(uint32_t p_msec) { _frame_delay = p_msec; }
    uint32_t get_frame_delay() const { return _frame_delay; }
    void set_target_fps(int p_fps) { _target_fps = p_fps > 0 ? p_fps : 0; }
    int get_target_fps() const { return _target_fps; }

    uint64_t get_physics_frames() const { return _physics_frames; }
    uint64_t get_idle_frames() const { return _idle_frames; }
    bool is_in_physics_frame() const { return _in_physics; }
    // The main loop's side of the counters.
    void _set_in_physics_frame(bool p_in_physics) { _in_physics = p_in_physics; }
    void _advance_physics_frames() { _physics_frames++; }
    void _advance_idle_frames() { _idle_frames++; }

    // Values of 0 or below are refused with a report.
    void set_iterations_per_second(int p_ips);
    int get_iterations_per_second() const { return _iterations_per_second; }
    // Negative values are stored as 0.
    void set_physics_jitter_fix(float p_threshold) { _physics_jitter_fix = p_threshold < 0 ? 0 : p_threshold; }
    float get_physics_jitter_fix() const { return _physics_jitter_fix; }
    void set_time_scale(float p_scale) { _time_scale = p_scale; }
    float get_time_scale() const { return _time_scale; }
    void set_frames_per_second(float p_fps) { _fps = p_fps; }
    float get_frames_per_second() const { return _fps; }
    void set_frame_ticks(uint64_t p_ticks) { _frame_ticks = p_ticks; }
    uint64_t get_frame_ticks() const { return _frame_ticks; }
    void set_frame_step(float p_step) { _frame_step = p_step; }
    float get_frame_step() const { return _frame_step; }
    void set_physics_interpolation_fraction(float p_fraction) { _physics_interpolation_fraction = p_fraction; }
    float get_physics_interpolation_fraction() const { return _physics_interpolation_fraction; }
    void increment_frames_drawn() { _frames_drawn++; }
    uint64_t get_frames_drawn() const { return _frames_drawn; }
    void set_gpu_pixel_snap(bool p_snap) { _gpu_pixel_snap = p_snap; }
    bool get_use_gpu_pixel_snap() const { return _gpu_pixel_snap; }
    // Set by the portal renderer when it finishes a room conversion, cleared when it unloads one.
    void set_portals_active(bool p_active) { _portals_active = p_active; }
    bool are_portals_active() const { return _portals_active; }

    // Publishes p_singleton; a later object under the same name replaces the earlier one in lookups.
    void add_singleton(const Singleton &p_singleton);
    // Withdraws every publication of p_object under p_name (its owner is about to delete it).
    void remove_singleton(const StringName &p_name, const Object *p_object);
    void get_singletons(List<Singleton> *p_singletons) const;
    bool has_singleton(const String &p_name) const;
    // The object published under p_name; an unpublished name is reported and gives null.
    Object *get_singleton_object(const String &p_name) const;
    // Whether p_class names a published singleton or the class of a live one: such classes are never
    // created from data (a decoded value must not make a second settings or time object). False
    // while there is no Engine.
    static bool is_singleton_class(const StringName &p_class);
    // Whether p_object is published as a singleton: the engine owns it, so scripts may not free it.
    static bool is_singleton_object(const Object *p_object);

    // Becomes the singleton.
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
};

#endif // VEXEL_ENGINE_H
