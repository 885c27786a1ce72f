/*
 * Runs a sound card's timing without a device. init() derives the period from the project
 * settings, allocates the buffer and starts the thread, which only sleeps until start() sets
 * mixing_enabled. From then on each wake-up mixes one period under the driver lock. finish()
 * raises stop_requested, joins the thread and only then frees the buffer the thread was mixing
 * into.
 */
#include "servers/audio/audio_driver_dummy.h"

#include "core/config/project_settings.h"
#include "core/os/memory.h"
#include "core/os/os.h"

uint32_t AudioDriverDummy::period_frames_for(int p_latency_ms, uint32_t p_rate) {
    const uint64_t latency = p_latency_ms > 0 ? uint64_t(p_latency_ms) : 0;
    const uint64_t x = latency * p_rate / 1000;
    if (x <= 1) {
        return 1;
    }
    // For 15 ms at 44100 Hz, x is 661: next stops at 1024, previous is 512, and 512 wins, being
    // 149 frames away against 363.
    uint64_t next = 1;
    while (next < x) {
        next <<= 1;
    }
    const uint64_t previous = next == x ? x : next >> 1;
    const uint64_t chosen = (next - x > x - previous) ? previous : next;
    return uint32_t(MIN(chosen, uint64_t(1) << 20));
}

Error AudioDriverDummy::init() {
    mixing_enabled.store(false);
    thread_done.store(false);
    stop_requested.store(false);
    period_buffer = nullptr;

    // A rate of 0 would divide the period's sleep by zero, a negative one wrap to a huge rate.
    const int rate = GLOBAL_GET("audio/mix_rate");
    mix_rate = rate > 0 ? uint32_t(rate) : 1;
    speaker_mode = SPEAKER_MODE_STEREO;
    output_channels = 2;
    const int latency = GLOBAL_GET("audio/output_latency");
    period_frames = period_frames_for(latency, mix_rate);
    // Allocated before the thread starts, since the loop reads the pointer and the period without
    // a lock.
    period_buffer = memnew_arr(int32_t, size_t(period_frames) * output_channels);
    mix_thread.start(&AudioDriverDummy::mix_thread_loop, this);
    return OK;
}

void AudioDriverDummy::mix_thread_loop(void *p_driver) {
    AudioDriverDummy *driver = static_cast<AudioDriverDummy *>(p_driver);
    // Microseconds per period: 512 frames at 44100 Hz sleep about 11610.
    const uint32_t delay = uint32_t(float(driver->period_frames) / float(driver->mix_rate) * 1000000.0f);
    while (!driver->stop_requested.load()) {
        if (driver->mixing_enabled.load()) {
            driver->lock();
            driver->run_server_mix(driver->period_frames, driver->period_buffer);
            driver->unlock();
        }
        OS::get_singleton()->delay_usec(delay);
    }
    driver->thread_done.store(true);
}

void AudioDriverDummy::finish() {
    // Set before the join, or the loop would never end and wait_to_finish() would not return.
    stop_requested.store(true);
    if (mix_thread.is_started()) {
        mix_thread.wait_to_finish();
    }
    if (period_buffer) {
        memdelete_arr(period_buffer);
        period_buffer = nullptr;
    }
    mixing_enabled.store(false);
}

AudioDriverDummy::~AudioDriverDummy() {
    // A thread never waited for is detached by the Thread destructor; the buffer goes with finish.
    if (!mix_thread.is_started() && period_buffer) {
        memdelete_arr(period_buffer);
    }
}
