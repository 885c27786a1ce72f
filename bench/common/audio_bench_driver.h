#ifndef VEXEL_BENCH_AUDIO_BENCH_DRIVER_H
#define VEXEL_BENCH_AUDIO_BENCH_DRIVER_H

// The audio driver of the mix benchmarks: no thread of its own; the benchmark asks for each
// period as the dummy driver's thread would, under the driver's lock.

#include <cstdint>

#include "servers/audio_server.h"

class AudioBenchDriver : public AudioDriver {
    Mutex mutex;
    int rate;
    int period_frames;

public:
    const char *get_name() const override { return "Bench"; }
    Error init() override { return OK; }
    void start() override {}
    int get_mix_rate() const override { return rate; }
    SpeakerMode get_speaker_mode() const override { return SPEAKER_MODE_STEREO; }
    void lock() override { mutex.lock(); }
    void unlock() override { mutex.unlock(); }
    void finish() override {}
    // One period of interleaved stereo frames into p_buffer.
    void period(int32_t *p_buffer) {
        lock();
        run_server_mix(period_frames, p_buffer);
        unlock();
    }

    AudioBenchDriver(int p_rate, int p_period_frames) : rate(p_rate), period_frames(p_period_frames) {}
};

#endif // VEXEL_BENCH_AUDIO_BENCH_DRIVER_H
