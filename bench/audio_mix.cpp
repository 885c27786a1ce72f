// The audio mix step with 32 sampled streams playing into the master bus, driven as the dummy
// driver's thread drives it (periods of 512 frames at 44100 Hz); "CPU per second of audio" is the
// CPU the mixing thread needs to keep up with one second of sound. The "std" side is
// the same 32 streams mixed by a plain loop (linear interpolation, gain, 32-bit conversion) that,
// like the engine, finds the end of the data once per run of frames, not once per frame.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/common/audio_bench_driver.h"
#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "scene/resources/audio_stream_sample.h"
#include "servers/audio_server.h"

namespace {

constexpr int STREAMS = 32;
constexpr int RATE = 44100;
constexpr int PERIOD = 512;
constexpr int SOURCE_FRAMES = RATE * 2;
// Each iteration mixes 43 whole server steps of 1024 frames (86 driver periods, just under a second
// of sound) on both sides, so the pair does the same work; the counter scales the time to one second.
constexpr int STEPS_PER_ITERATION = 43;
constexpr int PERIODS_PER_ITERATION = STEPS_PER_ITERATION * 1024 / PERIOD;
// The plain loop's end of data in 19.13 fixed point: the last frame that has a next one to
// interpolate towards.
constexpr int64_t END_FP = int64_t(SOURCE_FRAMES - 1) << 13;
constexpr double AUDIO_SECONDS_PER_ITERATION = double(STEPS_PER_ITERATION * 1024) / RATE;

// CPU seconds the side needs for one second of audio (shown with an SI prefix: 2.5m is 2.5 ms).
void report_cpu_per_audio_second(benchmark::State &state) {
    state.counters["CPU per second of audio"] =
        benchmark::Counter(double(state.iterations()) * AUDIO_SECONDS_PER_ITERATION,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

std::vector<int16_t> source_samples() {
    std::vector<int16_t> samples(SOURCE_FRAMES);
    uint32_t seed = 11;
    for (int16_t &s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = int16_t(seed >> 16) / 4;
    }
    return samples;
}

struct Players {
    AudioServer *server = nullptr;
    std::vector<Ref<AudioStreamPlayback>> playbacks;
    std::vector<AudioFrame> scratch;

    static void mix(void *p_self) {
        Players *self = static_cast<Players *>(p_self);
        const uint32_t frames = self->server->get_mix_buffer_frames();
        AudioFrame *into = self->server->thread_get_channel_mix_buffer(0, 0);
        for (Ref<AudioStreamPlayback> &playback : self->playbacks) {
            if (!playback->is_playing()) {
                playback->start(0);
            }
            playback->mix(self->scratch.data(), 1.0f, frames);
            for (uint32_t i = 0; i < frames; i++) {
                into[i] += self->scratch[i] * (1.0f / STREAMS);
            }
        }
    }
};

struct Scope {
    ProjectSettings *settings = nullptr;
    AudioBenchDriver driver{RATE, PERIOD};
    AudioServer *server = nullptr;
    Players players;
    Ref<AudioStreamSample> sample;

    Scope() {
        register_core_types();
        settings = memnew(ProjectSettings);
        driver.set_singleton();
        server = memnew(AudioServer);
        server->init();
        const std::vector<int16_t> samples = source_samples();
        PoolVector<uint8_t> bytes;
        (void)bytes.resize(SOURCE_FRAMES * 2);
        {
            PoolVector<uint8_t>::Write w = bytes.write();
            memcpy(w.ptr(), samples.data(), SOURCE_FRAMES * 2);
        }
        sample.instance();
        sample->set_format(AudioStreamSample::FORMAT_16_BITS);
        sample->set_mix_rate(32000); // resampled to the mix rate
        sample->set_data(bytes);
        players.server = server;
        players.scratch.resize(server->get_mix_buffer_frames());
        for (int i = 0; i < STREAMS; i++) {
            players.playbacks.push_back(sample->instance_playback());
            players.playbacks.back()->start(float(i) / STREAMS);
        }
        server->add_mix_callback(Players::mix, &players);
    }
};

Scope &scope() {
    static Scope *made = new Scope(); // lives to process exit: the engine's tables outlive it
    return *made;
}

void vexel_mix_32_streams(benchmark::State &state) {
    Scope &s = scope();
    std::vector<int32_t> buffer(PERIOD * 2);
    for (auto _ : state) {
        for (int p = 0; p < PERIODS_PER_ITERATION; p++) {
            s.driver.period(buffer.data());
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    report_cpu_per_audio_second(state);
}
BENCHMARK(vexel_mix_32_streams)->Name("vexel/mix_32_streams_per_audio_second")->Unit(benchmark::kMillisecond);

void std_mix_32_streams(benchmark::State &state) {
    const std::vector<int16_t> samples = source_samples();
    std::vector<int64_t> positions(STREAMS);
    for (int i = 0; i < STREAMS; i++) {
        positions[i] = int64_t(i) * SOURCE_FRAMES / STREAMS << 13;
    }
    const int64_t step = int64_t(32000.0 / RATE * 8192);
    std::vector<float> mixed(1024 * 2);
    std::vector<int32_t> buffer(PERIOD * 2);
    for (auto _ : state) {
        for (int p = 0; p < PERIODS_PER_ITERATION; p += 2) { // 1024-frame steps, delivered in two periods
            std::fill(mixed.begin(), mixed.end(), 0.0f);
            for (int s = 0; s < STREAMS; s++) {
                int64_t pos = positions[s];
                // Runs of frames up to the end of the data, as the engine's playback counts them:
                // one division per run and no wrap inside the loop.
                for (int i = 0; i < 1024;) {
                    if (pos >= END_FP) {
                        pos -= END_FP;
                    }
                    const int64_t left = (END_FP - pos + step - 1) / step;
                    const int run = int(left < 1024 - i ? left : 1024 - i);
                    for (const int stop = i + run; i < stop; i++) {
                        const int64_t n = pos >> 13;
                        const int32_t a = samples[n], b = samples[n + 1];
                        // The engine's conversion: the product by the reciprocal, the same float as
                        // the quotient by 32767.
                        const float v =
                            float((a + (((b - a) * int32_t(pos & 8191)) >> 13)) * (1.0 / 32767.0)) / STREAMS;
                        mixed[i * 2] += v;
                        mixed[i * 2 + 1] += v;
                        pos += step;
                    }
                }
                positions[s] = pos;
            }
            for (int half = 0; half < 2; half++) {
                for (int i = 0; i < PERIOD * 2; i++) {
                    const float v = mixed[half * PERIOD * 2 + i];
                    buffer[i] = v < -1.0f ? -2147481600 : (v > 1.0f ? 2147481600 : int32_t(v * 1048575.0) * 2048);
                }
                benchmark::DoNotOptimize(buffer.data());
            }
        }
    }
    report_cpu_per_audio_second(state);
}
BENCHMARK(std_mix_32_streams)->Name("std/mix_32_streams_per_audio_second")->Unit(benchmark::kMillisecond);

} // namespace
