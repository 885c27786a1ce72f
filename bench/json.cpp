// JSON reading of one generated 5 MB document: the engine's reader beside nlohmann/json (the
// "std" side of the printed ratio) and RapidJSON. Each iteration builds the whole tree of values and
// frees it again. Every side starts from the same UTF-8 bytes: the engine's side includes decoding
// them into its String (UTF-32), which its reader takes, as a project reading a file does.
// "vexel/json_parse_decoded" times the reader alone on text decoded before timing (no twin).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include "core/io/json.h"
#include "core/string/ustring.h"
#include "core/variant/variant.h"

namespace {

// A save-game-like document: an array of entity records mixing ints, reals, short and escaped
// strings, booleans, nulls and nested arrays and objects, until it holds at least p_bytes bytes.
std::string generate_document(size_t p_bytes) {
    std::string text = "[\n";
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    char record[1024];
    for (int id = 0; text.size() < p_bytes; id++) {
        const uint32_t a = next(), b = next(), c = next();
        snprintf(record, sizeof(record),
                 "%s  {\"id\": %d, \"name\": \"entity_%u\", \"position\": [%.6f, %.6f, %.3f],"
                 " \"rotation\": %.17g, \"tags\": [\"actor\", \"tag_%u\", \"visible\"], \"active\": %s,"
                 " \"parent\": null, \"description\": \"Line one\\nLine \\\"two\\\" caf\\u00e9 %u\","
                 " \"stats\": {\"hp\": %u, \"mp\": %.1f, \"speed\": %ge-3, \"level\": %u}}",
                 id == 0 ? "" : ",\n", id, a, (double)(a % 100000) / 7.0, -(double)(b % 100000) / 3.0,
                 (double)(c % 1000) / 8.0, (double)a / (double)(b | 1), b % 64, (c & 1) ? "true" : "false", c, a % 1000,
                 (double)(b % 1000) / 10.0, (double)(c % 100) / 4.0, c % 99);
        text += record;
    }
    text += "\n]\n";
    return text;
}

const std::string &document_utf8() {
    static const std::string document = generate_document(5 * 1024 * 1024);
    return document;
}

const String &document_string() {
    static const String document = [] {
        String text;
        text.parse_utf8(document_utf8().data(), (int)document_utf8().size());
        return text;
    }();
    return document;
}

void vexel_json_parse(benchmark::State &state) {
    const std::string &bytes = document_utf8();
    for (auto _ : state) {
        String document;
        if (document.parse_utf8(bytes.data(), (int)bytes.size())) {
            state.SkipWithError("the document is not UTF-8");
            break;
        }
        Variant value;
        String error;
        int line = 0;
        if (JSON::parse(document, value, error, line) != OK) {
            state.SkipWithError("the engine's reader refused the document");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes.size());
}
BENCHMARK(vexel_json_parse)->Name("vexel/json_parse")->Unit(benchmark::kMillisecond);

void vexel_json_parse_decoded(benchmark::State &state) {
    const String &document = document_string();
    for (auto _ : state) {
        Variant value;
        String error;
        int line = 0;
        if (JSON::parse(document, value, error, line) != OK) {
            state.SkipWithError("the engine's reader refused the document");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)document_utf8().size());
}
BENCHMARK(vexel_json_parse_decoded)->Name("vexel/json_parse_decoded")->Unit(benchmark::kMillisecond);

void nlohmann_json_parse(benchmark::State &state) {
    const std::string &document = document_utf8();
    for (auto _ : state) {
        nlohmann::json value = nlohmann::json::parse(document, nullptr, false);
        if (value.is_discarded()) {
            state.SkipWithError("nlohmann/json refused the document");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)document.size());
}
BENCHMARK(nlohmann_json_parse)->Name("std/json_parse")->Unit(benchmark::kMillisecond);

void rapidjson_json_parse(benchmark::State &state) {
    const std::string &document = document_utf8();
    for (auto _ : state) {
        rapidjson::Document value;
        value.Parse(document.data(), document.size());
        if (value.HasParseError()) {
            state.SkipWithError("RapidJSON refused the document");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)document.size());
}
BENCHMARK(rapidjson_json_parse)->Name("rapidjson/json_parse")->Unit(benchmark::kMillisecond);

} // namespace
