// RegEx.search_all over 1 MB of chat text beside PCRE2 called directly on the same 32-bit text with
// the same pattern and the same loop (each search from the end of the previous match), in two
// counterparts: "pcre2" only finds the matches (offsets read and dropped), "pcre2_records" also keeps
// every match's group offsets in a record of its own, the information a RegExMatch holds. The
// engine's side builds a RegExMatch per match and the result Array. Also the same pattern's
// substitution of every match.
//
// With few matches (256 lines a match) both sides scan alike. With many (4 lines a match) the
// engine's time is mostly the RegExMatch objects: each is an Object, so its construction allocates
// the object and its metadata Dictionary and registers it in the object database (a write lock and
// two hash-map entries), and freeing the result undoes all of it; the match block is shared by the
// searches of one search_all call.

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include <benchmark/benchmark.h>

#include <vector>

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

// The pattern compiled by PCRE2 directly, with the options the engine's side passes; null (the
// benchmark skipped) when it does not compile.
pcre2_code_32 *compile_with_pcre2(benchmark::State &state) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const String pattern = PATTERN;
    pcre2_code_32 *code = pcre2_compile_32(reinterpret_cast<PCRE2_SPTR32>(pattern.ptr()), pattern.length(),
                                           PCRE2_DUPNAMES, &error, &offset, nullptr);
    if (!code) {
        state.SkipWithError("compile failed");
    }
    return code;
}

void pcre2_search_all(benchmark::State &state) {
    setup();
    const String &text = subject(int(state.range(0)));
    pcre2_code_32 *code = compile_with_pcre2(state);
    if (!code) {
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

// Same loop as above, keeping each match's group offsets (start, end of every group) in a record of
// its own, as the engine's side does in its RegExMatch.
void pcre2_records_search_all(benchmark::State &state) {
    setup();
    const String &text = subject(int(state.range(0)));
    pcre2_code_32 *code = compile_with_pcre2(state);
    if (!code) {
        return;
    }
    pcre2_match_data_32 *data = pcre2_match_data_create_from_pattern_32(code, nullptr);
    const PCRE2_SPTR32 units = reinterpret_cast<PCRE2_SPTR32>(text.ptr());
    const PCRE2_SIZE length = text.length();
    int64_t matches = 0;
    for (auto _ : state) {
        std::vector<std::vector<PCRE2_SIZE>> records;
        PCRE2_SIZE from = 0;
        PCRE2_SIZE last_end = PCRE2_SIZE(-1);
        while (pcre2_match_32(code, units, length, from, 0, data, nullptr) >= 0) {
            const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_32(data);
            const PCRE2_SIZE end = ovector[1];
            if (end == last_end) {
                break;
            }
            records.emplace_back(ovector, ovector + 2 * pcre2_get_ovector_count_32(data));
            last_end = end;
            from = end;
        }
        matches = int64_t(records.size());
        benchmark::DoNotOptimize(records.data());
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
BENCHMARK(pcre2_records_search_all)
        ->Name("pcre2_records/search_all_1mb")
        ->Arg(4)
        ->Arg(256)
        ->Unit(benchmark::kMillisecond);
BENCHMARK(vexel_sub_all)->Name("vexel/sub_all_1mb")->Arg(4)->Unit(benchmark::kMillisecond);
