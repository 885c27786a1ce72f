#ifndef VEXEL_AUDIO_SERVER_H
#define VEXEL_AUDIO_SERVER_H

// The audio server and its drivers. The headless build mixes nothing: its only driver is the dummy
// one (servers/audio/audio_driver_dummy), which keeps the mix rate and channel layout without an
// output device. The server runs the per-frame update callbacks and owns the bus layout.
//
// AudioDriverManager holds the drivers this build offers; start-up initialises the one chosen by
// index. The server and the manager live on the main thread.

#include "core/object/object.h"
#include "core/templates/vector.h"

class AudioDriver {
    static AudioDriver *singleton; // the driver in use; null until one is initialised

public:
    static AudioDriver *get_singleton() { return singleton; }
    void set_singleton() { singleton = this; }

    virtual const char *get_name() const = 0;
    virtual Error init() = 0;
    virtual void start() = 0;
    virtual int get_mix_rate() const = 0;
    virtual void finish() = 0;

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
    // index is out of range) and makes it the singleton. Reported when the driver fails.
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

private:
    static AudioServer *singleton; // the live server; null while there is none

    struct CallbackItem {
        AudioCallback callback = nullptr;
        void *userdata = nullptr;
    };
    Vector<CallbackItem> update_callbacks; // run by the frame loop, in the order added
    int bus_count = 0;                     // 1 ("Master") once the default layout is loaded

protected:
    static void _bind_methods();

public:
    static AudioServer *get_singleton() { return singleton; }

    // Starts the driver in use.
    void init();
    void finish();
    // Loads "audio/default_bus_layout" when it names a layout; otherwise one "Master" bus.
    void load_default_bus_layout();
    int get_bus_count() const { return bus_count; }

    void add_update_callback(AudioCallback p_callback, void *p_userdata);
    void remove_update_callback(AudioCallback p_callback, void *p_userdata);
    // Once per frame, on the main thread.
    void update();
    void run_update_callbacks() { update(); }

    AudioServer();
    ~AudioServer() override;
};

#endif // VEXEL_AUDIO_SERVER_H
