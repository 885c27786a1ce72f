// Decoding a 60 s Ogg Vorbis file (stereo, 44100 Hz, made with libvorbis's encoder at quality 0.4
// from a generated chord) from memory to float frames.
//
// vexel side: the engine's own path, AudioStreamOGGVorbis with its playback, which decodes through
// stb_vorbis, pulled by the playback's mix at the file's rate (the resampler's 1:1 cubic step runs
// over every frame, as it does when the audio server mixes the stream).
// std side: libvorbis called directly (ov_open_callbacks over the same bytes, ov_read_float) with
// the same cubic step over its output, so both sides do the same work after the decoder.
// stb_vorbis side: the engine's decoder called directly, with the same cubic step, to show what the
// engine adds around it.
// Each side counts the frames it delivered; a side whose count differs from the file's fails.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <vorbis/vorbisfile.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include "bench/common/audio_bench_driver.h"
#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "modules/stb_vorbis/audio_stream_ogg_vorbis.h"
#include "servers/audio_server.h"
#include "tests/test_utils/ogg_vorbis_encoder.h"

namespace {

constexpr int RATE = 44100;
constexpr int FRAMES = RATE * 60;
constexpr int CHUNK = 1024; // frames per mix call, as the server mixes
constexpr int BLOCK = 256;  // the resampler's block

struct Scope {
    ProjectSettings *settings = nullptr;
    AudioBenchDriver driver{RATE, CHUNK};
    AudioServer *server = nullptr;
    std::vector<uint8_t> file;
    Ref<AudioStreamOGGVorbis> stream;

    Scope() {
        register_core_types();
        settings = memnew(ProjectSettings);
        driver.set_singleton();
        server = memnew(AudioServer);
        server->init();
        file = encode_ogg_vorbis(2, RATE, FRAMES, [](int p_frame, int p_channel) {
            const float t = float(p_frame) / RATE;
            return 0.3f * std::sin(6.2831853f * (220.0f + 110.0f * p_channel) * t) +
                   0.2f * std::sin(6.2831853f * 330.0f * t + 0.5f * std::sin(0.7f * t));
        });
        PoolVector<uint8_t> bytes;
        (void)bytes.resize(int(file.size()));
        {
            PoolVector<uint8_t>::Write w = bytes.write();
            memcpy(w.ptr(), file.data(), file.size());
        }
        stream.instance();
        stream->set_data(bytes);
    }
};

Scope &scope() {
    static Scope *made = new Scope(); // lives to process exit: the engine's tables outlive it
    return *made;
}

// The resampler's loop as the engine runs it (16.16 read position, Catmull-Rom over a 256-frame
// block with 4 frames of history, a new block pulled when the position passes its end), at 1:1,
// writing chunks of CHUNK frames. p_fill(block, 256) decodes the next block and answers whether
// the decoder still plays; after the end the blocks are silence, as in the engine.
template <class Fill> void resample_to_end(Fill p_fill, std::vector<AudioFrame> &r_out) {
    constexpr uint64_t FP_LEN = 1 << 16;
    AudioFrame internal[BLOCK + 4];
    for (int i = 0; i < 4; i++) {
        internal[i] = AudioFrame();
    }
    bool playing = p_fill(internal + 4, BLOCK);
    uint64_t offset = 0;
    const uint64_t step = FP_LEN;
    while (playing) {
        for (int i = 0; i < CHUNK; i++) {
            const uint32_t idx = 4 + uint32_t(offset >> 16);
            const float mu = (offset & (FP_LEN - 1)) / float(FP_LEN);
            const AudioFrame y0 = internal[idx - 3], y1 = internal[idx - 2], y2 = internal[idx - 1], y3 = internal[idx];
            const float mu2 = mu * mu;
            const auto cubic = [mu, mu2](float p_y0, float p_y1, float p_y2, float p_y3) {
                const float a0 = 3 * p_y1 - 3 * p_y2 + p_y3 - p_y0;
                const float a1 = 2 * p_y0 - 5 * p_y1 + 4 * p_y2 - p_y3;
                const float a2 = p_y2 - p_y0;
                const float a3 = 2 * p_y1;
                return (a0 * mu * mu2 + a1 * mu2 + a2 * mu + a3) * 0.5f;
            };
            r_out[size_t(i)] = AudioFrame(cubic(y0.l, y1.l, y2.l, y3.l), cubic(y0.r, y1.r, y2.r, y3.r));
            offset += step;
            while ((offset >> 16) >= BLOCK) {
                for (int j = 0; j < 4; j++) {
                    internal[j] = internal[BLOCK + j];
                }
                if (playing) {
                    playing = p_fill(internal + 4, BLOCK);
                } else {
                    for (int j = 0; j < BLOCK; j++) {
                        internal[4 + j] = AudioFrame();
                    }
                }
                offset -= uint64_t(BLOCK) << 16;
            }
        }
        benchmark::DoNotOptimize(r_out.data());
    }
}

struct MemoryFile {
    const std::vector<uint8_t> *bytes;
    size_t position = 0;
};

size_t memory_read(void *p_out, size_t p_size, size_t p_count, void *p_source) {
    MemoryFile *f = static_cast<MemoryFile *>(p_source);
    const size_t left = f->bytes->size() - f->position;
    const size_t want = std::min(left, p_size * p_count);
    memcpy(p_out, f->bytes->data() + f->position, want);
    f->position += want;
    return p_size ? want / p_size : 0;
}

int memory_seek(void *p_source, ogg_int64_t p_offset, int p_whence) {
    MemoryFile *f = static_cast<MemoryFile *>(p_source);
    const int64_t base = p_whence == SEEK_SET ? 0 : p_whence == SEEK_CUR ? int64_t(f->position) : int64_t(f->bytes->size());
    const int64_t to = base + p_offset;
    if (to < 0 || to > int64_t(f->bytes->size())) {
        return -1;
    }
    f->position = size_t(to);
    return 0;
}

long memory_tell(void *p_source) {
    return long(static_cast<MemoryFile *>(p_source)->position);
}

void vexel_ogg_decode(benchmark::State &state) {
    Scope &s = scope();
    std::vector<AudioFrame> out(CHUNK);
    int64_t frames = 0;
    for (auto _ : state) {
        Ref<AudioStreamPlayback> playback = s.stream->instance_playback();
        playback->start(0.0f);
        while (playback->is_playing()) {
            playback->mix(out.data(), 1.0f, CHUNK);
            benchmark::DoNotOptimize(out.data());
        }
        frames = int64_t(std::lround(double(playback->get_playback_position()) * RATE));
    }
    if (frames != FRAMES) {
        state.SkipWithError("the engine delivered another number of frames than the file holds");
    }
    state.counters["frames"] = double(frames);
    state.SetLabel("stb_vorbis through the engine's playback");
}
BENCHMARK(vexel_ogg_decode)->Name("vexel/ogg_vorbis_decode_60s")->Unit(benchmark::kMillisecond);

void std_ogg_decode(benchmark::State &state) {
    Scope &s = scope();
    std::vector<AudioFrame> out(CHUNK);
    int64_t frames = 0;
    for (auto _ : state) {
        MemoryFile source{&s.file, 0};
        OggVorbis_File vf;
        const ov_callbacks callbacks = {memory_read, memory_seek, nullptr, memory_tell};
        if (ov_open_callbacks(&source, &vf, nullptr, 0, callbacks) != 0) {
            state.SkipWithError("libvorbis refused the file");
            return;
        }
        frames = 0;
        resample_to_end(
                [&](AudioFrame *p_block, int p_count) {
                    int filled = 0;
                    int section = 0;
                    while (filled < p_count) {
                        float **pcm = nullptr;
                        const long got = ov_read_float(&vf, &pcm, p_count - filled, &section);
                        if (got <= 0) {
                            break;
                        }
                        for (long i = 0; i < got; i++) {
                            p_block[filled + i] = AudioFrame(pcm[0][i], pcm[1][i]);
                        }
                        filled += int(got);
                    }
                    frames += filled;
                    for (int i = filled; i < p_count; i++) {
                        p_block[i] = AudioFrame();
                    }
                    return filled == p_count;
                },
                out);
        ov_clear(&vf);
    }
    if (frames != FRAMES) {
        state.SkipWithError("libvorbis delivered another number of frames than the file holds");
    }
    state.counters["frames"] = double(frames);
    state.SetLabel("libvorbis called directly");
}
BENCHMARK(std_ogg_decode)->Name("std/ogg_vorbis_decode_60s")->Unit(benchmark::kMillisecond);

// stb_vorbis called directly over the same bytes, with the same cubic step over its output: the
// decoder the engine uses, without the engine around it.
void stb_ogg_decode(benchmark::State &state) {
    Scope &s = scope();
    std::vector<AudioFrame> out(CHUNK);
    int64_t frames = 0;
    for (auto _ : state) {
        int error = 0;
        stb_vorbis *decoder = stb_vorbis_open_memory(s.file.data(), int(s.file.size()), &error, nullptr);
        if (!decoder) {
            state.SkipWithError("stb_vorbis refused the file");
            return;
        }
        frames = 0;
        resample_to_end(
                [&](AudioFrame *p_block, int p_count) {
                    int filled = 0;
                    while (filled < p_count) {
                        const int got = stb_vorbis_get_samples_float_interleaved(decoder, 2, &p_block[filled].l,
                                                                                 (p_count - filled) * 2);
                        if (got <= 0) {
                            break;
                        }
                        filled += got;
                    }
                    frames += filled;
                    for (int i = filled; i < p_count; i++) {
                        p_block[i] = AudioFrame();
                    }
                    return filled == p_count;
                },
                out);
        stb_vorbis_close(decoder);
    }
    if (frames != FRAMES) {
        state.SkipWithError("stb_vorbis delivered another number of frames than the file holds");
    }
    state.counters["frames"] = double(frames);
    state.SetLabel("stb_vorbis called directly");
}
BENCHMARK(stb_ogg_decode)->Name("stb_vorbis/ogg_vorbis_decode_60s")->Unit(benchmark::kMillisecond);

} // namespace
