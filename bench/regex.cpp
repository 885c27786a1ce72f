// RegEx.search_all over 1 MB of chat text beside PCRE2 called directly on the same 32-bit text with
// the same pattern and the same loop (each search from the end of the previous match). The engine's
// side also builds a RegExMatch per match and the result Array: that is its cost over the library.
// Also the same pattern's substitution of every match. A match costs the engine a RegExMatch (an
// object in the object database) and PCRE2 a fresh match block (the engine makes one per search, so
// that one RegEx may serve several threads): with many matches that is most of the engine's time,
// with few the two sides scan alike.

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include "core/register_core_types.h"
#include "modules/regex/regex.h"
#include "modules/regex/register_types.h"

namespace {

// Core types and the module, as a project has them; set up once for the whole program.
struct Setup {
    Setup() {
        register_core_types();
        register_regex_types();
    }
    ~Setup() {
        unregister_regex_types();
        unregister_core_types();
    }
};

// Made at first use, so it goes before the engine's own statics at exit.
void setup() {
    static Setup once;
}

const char *const PATTERN = "#(\\d{3,})";

// About 1 MB (in characters) of lines, an order number "#NNNN" in one line of every p_every.
String make_subject(int p_every) {
        String out;
        const String words[] = {"hello ", "there ", "anyone ", "want ", "to ", "trade ", "swords ", "now "};
        int line = 0;
        while (out.length() < (1 << 20)) {
            for (int w = 0; w < 8; w++) {
                out += words[(line + w) % 8];
            }
            if (line % p_every == 0) {
                out += "#" + itos(1000 + line);
            }
            out += "\n";
            line++;
        }
        return out;
}

// The argument is how many lines share one match: 4 (dense, about 5,600 matches) or 256 (sparse).
const String &subject(int p_every) {
    static const String dense = make_subject(4);
    static const String sparse = make_subject(256);
    return p_every == 4 ? dense : sparse;
}

void vexel_search_all(benchmark::State &state) {
    setup();
    const String &text = subject(int(state.range(0)));
    Ref<RegEx> re;
    re.instance();
    if (re->compile(PATTERN) != OK) {
        state.SkipWithError("compile failed");
        return;
    }
    int64_t matches = 0;
    for (auto _ : state) {
        const Array all = re->search_all(text);
        matches = all.size();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(state.iterations() * int64_t(text.length()) * 4);
}

void pcre2_search_all(benchmark::State &state) {
    setup();
    const String &text = subject(int(state.range(0)));
    int error = 0;
    PCRE2_SIZE offset = 0;
    const String pattern = PATTERN;
    pcre2_code_32 *code = pcre2_compile_32(reinterpret_cast<PCRE2_SPTR32>(pattern.ptr()), pattern.length(),
                                           PCRE2_DUPNAMES, &error, &offset, nullptr);
    if (!code) {
        state.SkipWithError("compile failed");
        return;
    }
    pcre2_match_data_32 *data = pcre2_match_data_create_from_pattern_32(code, nullptr);
    const PCRE2_SPTR32 units = reinterpret_cast<PCRE2_SPTR32>(text.ptr());
    const PCRE2_SIZE length = text.length();
    int64_t matches = 0;
    for (auto _ : state) {
        matches = 0;
        PCRE2_SIZE from = 0;
        PCRE2_SIZE last_end = PCRE2_SIZE(-1);
        while (pcre2_match_32(code, units, length, from, 0, data, nullptr) >= 0) {
            const PCRE2_SIZE end = pcre2_get_ovector_pointer_32(data)[1];
            if (end == last_end) {
                break;
            }
            matches++;
            last_end = end;
            from = end;
        }
        benchmark::DoNotOptimize(matches);
    }
    pcre2_match_data_free_32(data);
    pcre2_code_free_32(code);
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(state.iterations() * int64_t(text.length()) * 4);
}

void vexel_sub_all(benchmark::State &state) {
    setup();
    const String &text = subject(int(state.range(0)));
    Ref<RegEx> re;
    re.instance();
    if (re->compile(PATTERN) != OK) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(re->sub(text, "order $1", true).length());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(text.length()) * 4);
}

} // namespace

BENCHMARK(vexel_search_all)->Name("vexel/search_all_1mb")->Arg(4)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(pcre2_search_all)->Name("pcre2/search_all_1mb")->Arg(4)->Arg(256)->Unit(benchmark::kMillisecond);
BENCHMARK(vexel_sub_all)->Name("vexel/sub_all_1mb")->Arg(4)->Unit(benchmark::kMillisecond);
