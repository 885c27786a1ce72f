#ifndef VEXEL_AUDIO_SERVER_H
#define VEXEL_AUDIO_SERVER_H

// The audio server and its drivers. The server owns the buses (index 0 is "Master") and mixes
// them in fixed steps of `mix_buffer_frames` frames: mix callbacks write into channel buffers,
// then every bus from the last to the master runs its effects, gain, solo and mute, measures its
// peaks, retires silent channels and adds into the bus it sends to. The driver asks for frames from
// its own thread (`_driver_process`), under its recursive lock, which is the server lock: every
// other thread brackets its changes to buses, channels, effects and mix callbacks with
// `lock`/`unlock`.
//
// AudioDriverManager holds the drivers this build offers; start-up initialises the one chosen by
// index and installs it as AudioDriver::get_singleton().

#include <atomic>

#include "core/object/object.h"
#include "core/os/mutex.h"
#include "core/templates/local_vector.h"
#include "core/templates/map.h"
#include "core/templates/set.h"
#include "core/templates/vector.h"
#include "core/variant/array.h"
#include "core/variant/type_info.h"
#include "servers/audio/audio_effect.h"

class AudioServer;

// A saveable snapshot of the server's buses. It exposes its content only through dynamic
// properties ("bus/<i>/name", "bus/<i>/effect/<j>/enabled", ...), so the resource formats store
// it like any other resource. Effects are shared with the buses made from it, not copied.
class AudioBusLayout : public Resource {
    VXCLASS(AudioBusLayout, Resource);

    friend class AudioServer;

public:
    enum {
        // Keys naming a higher slot are refused rather than growing the list on trust.
        MAX_EFFECTS_PER_BUS = 1024,
    };

private:
    struct Bus {
        StringName name;
        bool solo = false;
        bool mute = false;
        bool bypass_fx = false;

        struct Effect {
            Ref<AudioEffect> effect;
            bool enabled = false;
        };
        Vector<Effect> effects;
        float volume_db = 0.0f;
        StringName send;
    };
    Vector<Bus> buses;

protected:
    bool _set(const StringName &p_name, const Variant &p_value);
    bool _get(const StringName &p_name, Variant &r_ret) const;
    void _get_property_list(List<PropertyInfo> *p_list) const;

public:
    int get_bus_count() const { return buses.size(); }

    AudioBusLayout();
};

class AudioDriver {
    static AudioDriver *singleton; // the driver in use; null until one is installed

    uint64_t last_mix_time_usec = 0;   // when the last mix began; 0 before the first
    uint64_t last_mix_frame_count = 0; // frames the last mix asked for

protected:
    // Stamps the mix and has the server fill p_frames frames; called with the driver's lock held.
    void run_server_mix(int p_frames, int32_t *p_buffer);
    void record_mix_time(unsigned int p_frames);

public:
    enum SpeakerMode : int32_t {
        SPEAKER_MODE_STEREO,
        SPEAKER_SURROUND_31,
        SPEAKER_SURROUND_51,
        SPEAKER_SURROUND_71,
    };

    Vector<int32_t> capture_buffer; // never filled by the headless drivers
    unsigned int capture_position = 0;
    unsigned int capture_size = 0;

    static AudioDriver *get_singleton() { return singleton; }
    void set_singleton() { singleton = this; }

    virtual const char *get_name() const = 0;
    virtual Error init() = 0;
    virtual void start() = 0;
    virtual int get_mix_rate() const = 0;
    virtual SpeakerMode get_speaker_mode() const = 0;
    virtual Array get_device_list();
    virtual String get_device() { return "Default"; }
    virtual void set_device(const String &p_device) { (void)p_device; }
    virtual void lock() = 0;
    virtual void unlock() = 0;
    virtual void finish() = 0;
    virtual Error capture_start() { return FAILED; }
    virtual Error capture_stop() { return FAILED; }
    virtual void capture_set_device(const String &p_name) { (void)p_name; }
    virtual String capture_get_device() { return "Default"; }
    virtual Array capture_get_device_list();
    virtual float get_latency() { return 0; }

    // Seconds since the last mix began; seconds of the last mixed period still ahead (negative
    // once the next period is late).
    double get_time_since_last_mix();
    double get_time_to_next_mix();

    AudioDriver() {}
    virtual ~AudioDriver();
    AudioDriver(const AudioDriver &) = delete;
    AudioDriver &operator=(const AudioDriver &) = delete;
};

class AudioDriverManager {
    enum { MAX_DRIVERS = 10 };

    static AudioDriver *drivers[MAX_DRIVERS]; // not owned; [0, driver_count) in use
    static int driver_count;

public:
    // Appends p_driver; a full table refuses it with a report.
    static void add_driver(AudioDriver *p_driver);
    // Declares the audio settings, then initialises the driver at p_driver (the first one when the
    // index is out of range) and makes it the singleton; a driver that fails stays uninstalled.
    static void initialize(int p_driver);
    static int get_driver_count() { return driver_count; }
    static AudioDriver *get_driver(int p_driver); // null (reported) out of range
    // The driver table the OS answers driver names from.
    static const char *driver_name_callback(int p_driver);
    static void clear();
};

class AudioServer : public Object {
    VXCLASS(AudioServer, Object);

public:
    typedef void (*AudioCallback)(void *p_userdata);
    typedef AudioDriver::SpeakerMode SpeakerMode;

    enum {
        AUDIO_DATA_INVALID_ID = -1,
        MAX_BUSES = 256,
    };

private:
    static AudioServer *singleton; // the first live server; null while there is none

    struct CallbackEntry {
        AudioCallback callback = nullptr;
        void *userdata = nullptr;
        bool operator<(const CallbackEntry &p_other) const {
            if (callback != p_other.callback) {
                return (uintptr_t)callback < (uintptr_t)p_other.callback;
            }
            return (uintptr_t)userdata < (uintptr_t)p_other.userdata;
        }
    };

public:
    struct Bus {
        StringName name;
        bool solo = false;
        bool mute = false;
        bool bypass_effects = false;
        bool in_solo_path = false; // recomputed every step

        struct Channel {
            bool used_this_step = false;
            bool active = false;
            AudioFrame peak_volume = AudioFrame(-200, -200); // dB of the last step
            LocalVector<AudioFrame> buffer;                   // mix_buffer_frames frames
            Vector<Ref<AudioEffectInstance>> effect_instances; // one per effect slot
            uint64_t last_audible_frame = 0;
        };
        Vector<Channel> channels;

        struct Effect {
            Ref<AudioEffect> effect;
            bool enabled = false;
        };
        Vector<Effect> effects;
        float volume_db = 0.0f;
        StringName send; // empty, unknown or not lower: the master
        int cached_index = -1; // position in `buses` as of the current step
    };

private:
    Vector<Bus *> buses;
    Map<StringName, Bus *> bus_name_map;
    uint32_t mix_buffer_frames = 0; // 1024 after init
    int channels_per_bus = 0;
    int frames_left_in_step = 0;
    uint64_t mixed_frames = 0; // the clock of channel activity
    float channel_disable_threshold_db = 0.0f;
    uint32_t channel_disable_time_frames = 0;
    LocalVector<LocalVector<AudioFrame>> effect_scratch; // one per channel index

    std::atomic<float> global_rate_scale{1.0f};
    Map<void *, uint32_t> audio_data_blocks;
    Mutex audio_data_mutex;
    Set<CallbackEntry> mix_callbacks;   // run by every mix step, under the lock
    Set<CallbackEntry> frame_callbacks; // run by update(), on the main thread

    void _rebuild_channel_buffers();
    void _rebuild_bus_effect_instances(Bus *p_bus);
    void _run_mix_step();
    void _new_channel(Bus::Channel &r_channel) const;
    Bus *_create_bus(const StringName &p_name, const StringName &p_send) const;
    String _unique_new_bus_name(int p_compare_count) const;

protected:
    static void _bind_methods();

public:
    static AudioServer *get_singleton() { return singleton; }

    // Reads the settings, sizes the buffers, creates "Master" and starts the driver.
    virtual void init();
    // Stops the driver (returns once its thread has ended) and deletes every bus.
    virtual void finish();
    // Runs the frame callbacks; main thread, no lock.
    virtual void update();
    virtual void load_default_bus_layout();

    virtual void lock();
    virtual void unlock();
    virtual SpeakerMode get_speaker_mode() const;
    virtual float get_mix_rate() const;
    virtual double get_output_latency() const;
    virtual double get_time_to_next_mix() const;
    virtual double get_time_since_last_mix() const;

    // Fills p_frames interleaved signed 32-bit frames of the master bus, mixing new steps as the
    // last one is used up. Driver thread only, with the lock held.
    void _driver_process(int p_frames, int32_t *p_buffer);
    // The buffer of one channel for the current step; the first caller in a step gets it cleared
    // and activates it. Mixing thread only. Null (reported) for a bad index.
    AudioFrame *thread_get_channel_mix_buffer(int p_bus, int p_buffer);
    // Whether bus p_bus has channel p_buffer; never reports. Mixing thread.
    bool thread_channel_mix_buffer_exists(int p_bus, int p_buffer) const {
        return p_bus >= 0 && p_bus < buses.size() && p_buffer >= 0 && p_buffer < buses[p_bus]->channels.size();
    }
    int thread_bus_index_by_name(const StringName &p_name) const;
    int get_channel_count() const;
    uint32_t get_mix_buffer_frames() const { return mix_buffer_frames; }
    uint64_t get_mixed_frames() const { return mixed_frames; }

    // Bus topology: each change happens under the lock and is announced by "bus_layout_changed"
    // after it is released.
    void set_bus_count(int p_count);
    int get_bus_count() const { return buses.size(); }
    void add_bus(int p_position = -1);
    void remove_bus(int p_index);
    void move_bus(int p_bus, int p_to_pos);
    void set_bus_name(int p_bus, const String &p_name);
    String get_bus_name(int p_bus) const;
    // Every bus name in bus order joined by "," (the choices of a bus-name property).
    String get_bus_name_list() const;
    int get_bus_index(const StringName &p_bus_name) const; // -1 when none
    // Read-only view of a bus record (tests, meters); null (reported) for a bad index.
    const Bus *get_bus(int p_bus) const;
    // Writable view for the bus property code; the caller holds the lock around mix-visible edits.
    Bus *get_bus_for_edit(int p_bus);

    // One bus at a time; an index out of range is reported and changes nothing.
    void set_bus_volume_db(int p_bus, float p_volume_db);
    float get_bus_volume_db(int p_bus) const;
    int get_bus_channels(int p_bus) const;
    void set_bus_send(int p_bus, const StringName &p_send); // any name, even one no bus has
    StringName get_bus_send(int p_bus) const;
    void set_bus_solo(int p_bus, bool p_enable);
    bool is_bus_solo(int p_bus) const;
    void set_bus_mute(int p_bus, bool p_enable);
    bool is_bus_mute(int p_bus) const;
    void set_bus_bypass_effects(int p_bus, bool p_enable);
    bool is_bus_bypassing_effects(int p_bus) const;
    float get_bus_peak_volume_left_db(int p_bus, int p_channel) const;
    float get_bus_peak_volume_right_db(int p_bus, int p_channel) const;

    // Effect slots. Adding, removing and swapping rebuild every instance of the bus, so all its
    // effects start afresh; enabling a slot keeps them.
    void add_bus_effect(int p_bus, const Ref<AudioEffect> &p_effect, int p_position = -1);
    void remove_bus_effect(int p_bus, int p_effect);
    void swap_bus_effects(int p_bus, int p_effect, int p_by_effect);
    void set_bus_effect_enabled(int p_bus, int p_effect, bool p_enabled);
    bool is_bus_effect_enabled(int p_bus, int p_effect) const;
    Ref<AudioEffect> get_bus_effect(int p_bus, int p_effect);
    int get_bus_effect_count(int p_bus);
    Ref<AudioEffectInstance> get_bus_effect_instance(int p_bus, int p_effect, int p_channel = 0);

    // Replaces every bus by the layout's (bus 0 is always "Master" without a send); emits nothing.
    void set_bus_layout(const Ref<AudioBusLayout> &p_bus_layout);
    Ref<AudioBusLayout> generate_bus_layout() const;

    Array get_device_list();
    String get_device();
    void set_device(const String &p_device);
    Array capture_get_device_list();
    String capture_get_device();
    void capture_set_device(const String &p_name);

    void add_mix_callback(AudioCallback p_callback, void *p_userdata);
    void remove_mix_callback(AudioCallback p_callback, void *p_userdata);
    void add_update_callback(AudioCallback p_callback, void *p_userdata);
    void remove_update_callback(AudioCallback p_callback, void *p_userdata);
    void run_update_callbacks() { update(); }

    void set_global_rate_scale(float p_scale);
    float get_global_rate_scale() const { return global_rate_scale.load(std::memory_order_relaxed); }

    // Sample memory of the audio streams; any thread.
    void *audio_data_alloc(uint32_t p_data_len, const uint8_t *p_from_data = nullptr);
    void audio_data_free(void *p_data);

    AudioServer();
    ~AudioServer() override;
};

// One enumeration for the driver and the server; scripts know it by the server's name.
VARIANT_ENUM_CAST(AudioServer::SpeakerMode);

#endif // VEXEL_AUDIO_SERVER_H
