#ifndef VEXEL_AUDIO_DRIVER_DUMMY_H
#define VEXEL_AUDIO_DRIVER_DUMMY_H

// The headless audio driver, "Dummy": no device. Its thread wakes once per period, has the server
// mix one period into a private buffer, throws it away and sleeps for the period's length, so buses,
// effects, meters and stream playback run at the pace of a sound card.

#include <atomic>

#include "core/os/mutex.h"
#include "core/os/thread.h"
#include "servers/audio_server.h"

class AudioDriverDummy : public AudioDriver {
    Thread mix_thread;
    Mutex driver_mutex;
    int32_t *period_buffer = nullptr; // period_frames * output_channels samples; never read
    uint32_t period_frames = 0;       // at least 1
    uint32_t mix_rate = 44100;        // at least 1
    SpeakerMode speaker_mode = SPEAKER_MODE_STEREO;
    int output_channels = 2;
    std::atomic<bool> mixing_enabled{false};
    std::atomic<bool> thread_done{false};
    std::atomic<bool> stop_requested{false};

    static void mix_thread_loop(void *p_driver);

public:
    // The power of two nearest to p_latency_ms * p_rate / 1000 (a tie goes up), never below 1: a
    // period of 0 frames would have the thread mix nothing and sleep 0 in a busy loop.
    static uint32_t period_frames_for(int p_latency_ms, uint32_t p_rate);

    const char *get_name() const override { return "Dummy"; }
    // Reads the settings, allocates the period buffer and starts the (idle) thread.
    Error init() override;
    void start() override { mixing_enabled.store(true); }
    int get_mix_rate() const override { return mix_rate; }
    SpeakerMode get_speaker_mode() const override { return speaker_mode; }
    void lock() override { driver_mutex.lock(); }
    void unlock() override { driver_mutex.unlock(); }
    // Stops the thread (returns after its current mix and sleep) and frees the buffer.
    void finish() override;

    uint32_t get_period_frames() const { return period_frames; }
    bool is_started() const { return mixing_enabled.load(); }

    AudioDriverDummy() {}
    ~AudioDriverDummy() override;
};

#endif // VEXEL_AUDIO_DRIVER_DUMMY_H
