#ifndef VEXEL_TESTS_AUDIO_TEST_DRIVER_H
#define VEXEL_TESTS_AUDIO_TEST_DRIVER_H

// An audio driver without a thread: the test asks for frames itself, so every mix is deterministic.
// AudioTestRig installs it, brings up an AudioServer over it (project settings included, when none
// exist) and takes both down again.

#include <vector>

#include "core/config/project_settings.h"
#include "servers/audio_server.h"

class AudioTestDriver : public AudioDriver {
    Mutex mutex;

public:
    int mix_rate = 44100;
    SpeakerMode speaker_mode = SPEAKER_MODE_STEREO;
    bool started = false;
    bool can_capture = false; // capture_start succeeds; the test fills capture_buffer itself
    bool capturing = false;

    const char *get_name() const override { return "Test"; }
    Error init() override { return OK; }
    void start() override { started = true; }
    int get_mix_rate() const override { return mix_rate; }
    SpeakerMode get_speaker_mode() const override { return speaker_mode; }
    void lock() override { mutex.lock(); }
    void unlock() override { mutex.unlock(); }
    void finish() override { started = false; }
    Error capture_start() override {
        capturing = can_capture;
        return can_capture ? OK : FAILED;
    }
    Error capture_stop() override {
        capturing = false;
        return OK;
    }

    // One driver period of p_frames frames, as the mixing thread would ask for it.
    std::vector<int32_t> mix(int p_frames) {
        std::vector<int32_t> buffer(size_t(p_frames) * 2 * (int(speaker_mode) + 1), 7);
        lock();
        run_server_mix(p_frames, buffer.data());
        unlock();
        return buffer;
    }
};

struct AudioTestRig {
    ProjectSettings *settings = nullptr;
    AudioTestDriver driver;
    AudioServer *server = nullptr;

    AudioTestRig() {
        if (!ProjectSettings::get_singleton()) {
            settings = memnew(ProjectSettings);
        }
        driver.set_singleton();
        server = memnew(AudioServer);
        server->init();
    }
    ~AudioTestRig() {
        server->finish();
        memdelete(server);
        if (settings) {
            memdelete(settings);
        }
    }
};

#endif // VEXEL_TESTS_AUDIO_TEST_DRIVER_H
