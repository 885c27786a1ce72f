// Mixing 64 voices of Ogg streams through 4 buses with a reverb and a compressor, driven as the
// dummy driver's thread drives it (periods of 512 frames at 44100 Hz). "CPU per second of audio"
// is the CPU the mixing thread needs for one second of sound; the goal is under 5% of one core
// (50 ms). The label says what is mixed: 64 looping AudioStreamOGGVorbis voices (the e2e tone, each
// with its own decoder, started at spread positions), 16 into each of four buses that send to the
// master, a reverb on the first bus and a compressor on the master. There is no plain-loop side:
// the figure stands alone against its goal.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "bench/common/audio_bench_driver.h"
#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"
#include "servers/audio/effects/audio_effect_compressor.h"
#include "servers/audio/effects/audio_effect_reverb.h"
#include "servers/audio_server.h"

namespace {

constexpr int VOICES = 64;
constexpr int BUSES = 4;
constexpr int RATE = 44100;
constexpr int PERIOD = 512;
// 43 server steps of 1024 frames per iteration: just under a second of sound.
constexpr int STEPS_PER_ITERATION = 43;
constexpr int PERIODS_PER_ITERATION = STEPS_PER_ITERATION * 1024 / PERIOD;
constexpr double AUDIO_SECONDS_PER_ITERATION = double(STEPS_PER_ITERATION * 1024) / RATE;

// The e2e case's Ogg Vorbis tone, looping.
Ref<AudioStreamOGGVorbis> ogg_stream() {
    std::ifstream file(VEXEL_BENCH_OGG_FILE, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    PoolVector<uint8_t> data;
    (void)data.resize(int(bytes.size()));
    {
        PoolVector<uint8_t>::Write w = data.write();
        memcpy(w.ptr(), bytes.data(), bytes.size());
    }
    Ref<AudioStreamOGGVorbis> stream;
    stream.instance();
    stream->set_data(data);
    stream->set_loop(true);
    return stream;
}

struct Voices {
    AudioServer *server = nullptr;
    std::vector<Ref<AudioStreamPlayback>> playbacks;
    std::vector<AudioFrame> scratch;

    static void mix(void *p_self) {
        Voices *self = static_cast<Voices *>(p_self);
        const uint32_t frames = self->server->get_mix_buffer_frames();
        for (size_t v = 0; v < self->playbacks.size(); v++) {
            AudioFrame *into = self->server->thread_get_channel_mix_buffer(1 + int(v % BUSES), 0);
            self->playbacks[v]->mix(self->scratch.data(), 1.0f, frames);
            for (uint32_t i = 0; i < frames; i++) {
                into[i] += self->scratch[i] * 0.25f;
            }
        }
    }
};

struct Scope {
    ProjectSettings *settings = nullptr;
    AudioBenchDriver driver{RATE, PERIOD};
    AudioServer *server = nullptr;
    Voices voices;
    Ref<AudioStreamOGGVorbis> stream;

    Scope() {
        register_core_types();
        settings = memnew(ProjectSettings);
        driver.set_singleton();
        server = memnew(AudioServer);
        server->init();
        server->set_bus_count(1 + BUSES);
        Ref<AudioEffectCompressor> compressor;
        compressor.instance();
        compressor->set_threshold(-12.0f);
        server->add_bus_effect(0, compressor);
        Ref<AudioEffectReverb> reverb;
        reverb.instance();
        server->add_bus_effect(1, reverb);
        stream = ogg_stream();
        voices.server = server;
        voices.scratch.resize(server->get_mix_buffer_frames());
        for (int v = 0; v < VOICES; v++) {
            voices.playbacks.push_back(stream->instance_playback());
            voices.playbacks.back()->start(stream->get_length() * float(v) / VOICES);
        }
        server->add_mix_callback(Voices::mix, &voices);
    }
};

Scope &scope() {
    static Scope *made = new Scope(); // lives to process exit: the engine's tables outlive it
    return *made;
}

void vexel_mix_64_voices_4_buses(benchmark::State &state) {
    Scope &s = scope();
    if (s.stream->get_length() <= 0.0f) {
        state.SkipWithError("the Ogg Vorbis tone did not load");
        return;
    }
    std::vector<int32_t> buffer(PERIOD * 2);
    for (auto _ : state) {
        for (int p = 0; p < PERIODS_PER_ITERATION; p++) {
            s.driver.period(buffer.data());
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetLabel("64 looping Ogg Vorbis voices, 4 buses, reverb on bus 1, compressor on the master");
    state.counters["CPU per second of audio"] =
        benchmark::Counter(double(state.iterations()) * AUDIO_SECONDS_PER_ITERATION,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(vexel_mix_64_voices_4_buses)
    ->Name("vexel/mix_64_ogg_voices_4_buses_reverb_compressor_per_audio_second")
    ->Unit(benchmark::kMillisecond);

} // namespace
