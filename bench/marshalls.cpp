// The binary Variant encoding over a 10 MB nested Array of mixed values: encoding (the measuring
// pass and the writing pass, as every caller runs them) and decoding, in MB/s of encoded bytes.

#include <benchmark/benchmark.h>

#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/io/marshalls.h"
#include "core/register_core_types.h"
#include "bench/common/value_records.h"

namespace {

constexpr int TARGET_BYTES = 10 * 1024 * 1024;

// The data set, made once: records grouped in chunks of 64 under one top Array, about 10 MB encoded.
const Array &data_set() {
    static const Array data = [] {
        register_core_types();
        Array top;
        int length = 8; // the top Array's header and count
        int index = 0;
        while (length < TARGET_BYTES) {
            Array chunk;
            for (int i = 0; i < 64; i++) {
                (void)chunk.push_back(make_value_record(index++));
            }
            (void)top.push_back(chunk);
            int chunk_length = 0;
            CRASH_COND(encode_variant(chunk, nullptr, chunk_length) != OK); // set-up that cannot go on
            length += chunk_length;
        }
        return top;
    }();
    return data;
}

void encode_nested_array(benchmark::State &state) {
    const Variant value = data_set();
    int length = 0;
    CRASH_COND(encode_variant(value, nullptr, length) != OK); // set-up that cannot go on
    std::vector<uint8_t> buffer(length);
    for (auto _ : state) {
        int measured = 0;
        int written = 0;
        if (encode_variant(value, nullptr, measured) != OK || encode_variant(value, buffer.data(), written) != OK) {
            state.SkipWithError("encode_variant failed");
            break;
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * length);
}
BENCHMARK(encode_nested_array)->Name("marshalls/encode_variant_10MB")->Unit(benchmark::kMillisecond);

void decode_nested_array(benchmark::State &state) {
    const Variant value = data_set();
    int length = 0;
    CRASH_COND(encode_variant(value, nullptr, length) != OK); // set-up that cannot go on
    std::vector<uint8_t> buffer(length);
    CRASH_COND(encode_variant(value, buffer.data(), length) != OK); // set-up that cannot go on
    for (auto _ : state) {
        Variant decoded;
        int used = 0;
        if (decode_variant(decoded, buffer.data(), length, &used) != OK) {
            state.SkipWithError("decode_variant failed");
            break;
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * length);
}
BENCHMARK(decode_nested_array)->Name("marshalls/decode_variant_10MB")->Unit(benchmark::kMillisecond);

} // namespace
