// The text form of values: 100,000 mixed values written into one text and parsed back. Throughput is
// in bytes of text (one byte per character; the text is ASCII but for a few strings).

#include <benchmark/benchmark.h>

#include <random>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/register_core_types.h"
#include "core/variant/variant_parser.h"

namespace {

const int kValueCount = 100000;

// Pool arrays need the core start-up; it stays up for the whole run.
void ensure_core() {
    static bool started = false;
    if (!started) {
        register_core_types();
        started = true;
    }
}

// A mix like that of settings files and text resources: numbers, strings, vectors, colours, small
// containers and pool arrays.
Array mixed_values() {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> real(-1000, 1000);
    std::uniform_real_distribution<float> coord(-100, 100);
    Array values;
    for (int i = 0; i < kValueCount; i++) {
        switch (i % 10) {
        case 0:
            (void)values.push_back((int64_t)rng());
            break;
        case 1:
            (void)values.push_back(real(rng));
            break;
        case 2:
            (void)values.push_back(String("name_") + itos(i) + " \"quoted\"\n" + String(L"\u00e9"));
            break;
        case 3:
            (void)values.push_back(Vector2(coord(rng), coord(rng)));
            break;
        case 4:
            (void)values.push_back(Vector3(coord(rng), coord(rng), coord(rng)));
            break;
        case 5:
            (void)values.push_back(Color(coord(rng) / 100, 0.5f, 1, 1));
            break;
        case 6: {
            Array small;
            (void)small.push_back(i);
            (void)small.push_back(true);
            (void)small.push_back(real(rng));
            (void)values.push_back(small);
        } break;
        case 7: {
            Dictionary d;
            d["id"] = i;
            d["pos"] = Vector2(coord(rng), coord(rng));
            (void)values.push_back(d);
        } break;
        case 8: {
            PoolRealArray reals;
            for (int k = 0; k < 4; k++) {
                reals.push_back(coord(rng));
            }
            (void)values.push_back(reals);
        } break;
        default: {
            Transform t;
            t.origin = Vector3(coord(rng), coord(rng), coord(rng));
            (void)values.push_back(t);
        } break;
        }
    }
    return values;
}

void variant_text_write(benchmark::State &state) {
    ensure_core();
    const Array values = mixed_values();
    int64_t bytes = 0;
    for (auto _ : state) {
        String text;
        const Error err = VariantWriter::write_to_string(values, text);
        benchmark::DoNotOptimize(err);
        bytes += text.length();
    }
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(state.iterations() * kValueCount);
}
BENCHMARK(variant_text_write)->Name("variant_text/write_100k")->Unit(benchmark::kMillisecond);

void variant_text_parse(benchmark::State &state) {
    ensure_core();
    String text;
    CRASH_COND(VariantWriter::write_to_string(mixed_values(), text) != OK); // set-up that cannot go on
    for (auto _ : state) {
        VariantParser::StreamString stream(text);
        Variant value;
        String message;
        int line = 1;
        const Error err = VariantParser::parse(&stream, value, message, line);
        benchmark::DoNotOptimize(err);
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)text.length());
    state.SetItemsProcessed(state.iterations() * kValueCount);
}
BENCHMARK(variant_text_parse)->Name("variant_text/parse_100k")->Unit(benchmark::kMillisecond);

} // namespace
