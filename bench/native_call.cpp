// A native library's call through the function table beside the same work in C++: a String made
// from UTF-8 text, concatenated with itself, and both released. The "vexel" side goes through the
// table's function addresses, read from the table as a library reads them; the "std" side calls
// the engine's String directly. The ratio is the cost the table adds to a String operation.

#include <benchmark/benchmark.h>

#include "core/string/ustring.h"
#include "modules/vxnative/vexel_api.h"

namespace {

const char *const TEXT = "a native string";

void vexel_native_string_concat(benchmark::State &state) {
    const vexel_core_api *api = VexelApi::get_core_api();
    // Read the addresses as a library does; the compiler cannot see through them.
    vexel_string (*const volatile from_utf8)(const char *) = api->vexel_string_chars_to_utf8;
    vexel_string (*const volatile add)(const vexel_string *, const vexel_string *) = api->vexel_string_operator_add;
    void (*const volatile destroy)(vexel_string *) = api->vexel_string_destroy;
    for (auto _ : state) {
        vexel_string text = from_utf8(TEXT);
        vexel_string doubled = add(&text, &text);
        benchmark::DoNotOptimize(doubled);
        destroy(&doubled);
        destroy(&text);
    }
}
BENCHMARK(vexel_native_string_concat)->Name("vexel/native_string_concat");

void std_native_string_concat(benchmark::State &state) {
    for (auto _ : state) {
        String text;
        (void)text.parse_utf8(TEXT);
        String doubled = text + text;
        benchmark::DoNotOptimize(doubled);
    }
}
BENCHMARK(std_native_string_concat)->Name("std/native_string_concat");

} // namespace
