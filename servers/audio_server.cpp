#include "servers/audio_server.h"

#include "core/config/project_settings.h"
#include "core/error/error_macros.h"
#include "core/object/class_db.h"

AudioDriver *AudioDriver::singleton = nullptr;

AudioDriver::~AudioDriver() {
    if (singleton == this) {
        singleton = nullptr;
    }
}

AudioDriver *AudioDriverManager::drivers[MAX_DRIVERS] = {};
int AudioDriverManager::driver_count = 0;

void AudioDriverManager::add_driver(AudioDriver *p_driver) {
    ERR_FAIL_NULL(p_driver);
    ERR_FAIL_COND(driver_count >= MAX_DRIVERS);
    drivers[driver_count++] = p_driver;
}

void AudioDriverManager::initialize(int p_driver) {
    GLOBAL_DEF_RST("audio/enable_audio_input", false);
    GLOBAL_DEF_RST("audio/mix_rate", 44100);
    GLOBAL_DEF_RST("audio/output_latency", 15);
    ERR_FAIL_COND_MSG(driver_count == 0, "No audio driver is available.");
    const int index = (p_driver >= 0 && p_driver < driver_count) ? p_driver : 0;
    AudioDriver *driver = drivers[index];
    ERR_FAIL_COND_MSG(driver->init() != OK, String("Audio driver '") + driver->get_name() + "' failed to initialize.");
    driver->set_singleton();
}

AudioDriver *AudioDriverManager::get_driver(int p_driver) {
    ERR_FAIL_INDEX_V(p_driver, driver_count, nullptr);
    return drivers[p_driver];
}

const char *AudioDriverManager::driver_name_callback(int p_driver) {
    if (p_driver < 0 || p_driver >= driver_count) {
        return nullptr;
    }
    return drivers[p_driver]->get_name();
}

void AudioDriverManager::clear() {
    driver_count = 0;
}

AudioServer *AudioServer::singleton = nullptr;

void AudioServer::_bind_methods() {
    ClassDB::bind_method("get_bus_count", &AudioServer::get_bus_count);
}

void AudioServer::init() {
    AudioDriver *driver = AudioDriver::get_singleton();
    if (driver) {
        driver->start();
    }
}

void AudioServer::finish() {
    AudioDriver *driver = AudioDriver::get_singleton();
    if (driver) {
        driver->finish();
    }
    update_callbacks.clear();
    bus_count = 0;
}

void AudioServer::load_default_bus_layout() {
    // Bus layout resources load once the resource loader reads them; until then the default
    // layout is the single master bus.
    GLOBAL_DEF("audio/default_bus_layout", "res://default_bus_layout.tres");
    bus_count = 1;
}

void AudioServer::add_update_callback(AudioCallback p_callback, void *p_userdata) {
    ERR_FAIL_NULL(p_callback);
    CallbackItem item;
    item.callback = p_callback;
    item.userdata = p_userdata;
    update_callbacks.push_back(item);
}

void AudioServer::remove_update_callback(AudioCallback p_callback, void *p_userdata) {
    for (int i = 0; i < update_callbacks.size(); i++) {
        if (update_callbacks[i].callback == p_callback && update_callbacks[i].userdata == p_userdata) {
            update_callbacks.remove(i);
            return;
        }
    }
}

void AudioServer::update() {
    // A copy: a callback may add or remove callbacks.
    const Vector<CallbackItem> callbacks = update_callbacks;
    for (int i = 0; i < callbacks.size(); i++) {
        callbacks[i].callback(callbacks[i].userdata);
    }
}

AudioServer::AudioServer() {
    singleton = this;
}

AudioServer::~AudioServer() {
    if (singleton == this) {
        singleton = nullptr;
    }
}
