// Built-in method calls by name beside the direct C++ calls they end in. Pairs are named
// "vexel/<case>" and "std/<case>"; "found/<case>" is the same call with its method found once before
// the loop, as a script's call site makes it. The ratios print at the end of the run.

#include <benchmark/benchmark.h>

#include "core/variant/array.h"
#include "core/register_core_types.h"
#include "core/string/string_name.h"
#include "core/string/ustring.h"
#include "core/variant/variant.h"

namespace {

// Arrays are emptied every this many appends, on both sides, so their size stays bounded.
constexpr int push_batch = 4096;

void vexel_call_length(benchmark::State &state) {
    // Each case starts and stops the core itself, so any of them can run alone. The library may
    // call this function several times while it settles the iteration count, and each call leaves
    // the core as it found it.
    register_core_types();
    {
        // The inner block ends the Variant and the StringName before unregister_core_types() runs
        // below.
        Variant text = String("hello, world");
        const StringName method("length");
        Variant::CallError error;
        for (auto _ : state) {
            // The name is built once outside the loop, but finding the method by that name is part
            // of each call, which is what the found case leaves out.
            Variant length = text.call(method, nullptr, 0, error);
            benchmark::DoNotOptimize(length);
        }
    }
    unregister_core_types();
}
BENCHMARK(vexel_call_length)->Name("vexel/call_length");

void found_call_length(benchmark::State &state) {
    register_core_types();
    {
        Variant text = String("hello, world");
        // The method is found for one type, so text must remain a String for as long as this
        // pointer is used with it.
        const Variant::BuiltinMethod *method = Variant::find_builtin_method(Variant::STRING, StringName("length"));
        Variant::CallError error;
        for (auto _ : state) {
            Variant length = text.call_builtin_method(method, nullptr, 0, error);
            benchmark::DoNotOptimize(length);
        }
    }
    unregister_core_types();
}
BENCHMARK(found_call_length)->Name("found/call_length");

void std_call_length(benchmark::State &state) {
    register_core_types();
    {
        // The engine's own String, not a std::string: the pair differs in the way the call is
        // made, not in the work it ends in.
        String text = "hello, world";
        benchmark::DoNotOptimize(text);
        for (auto _ : state) {
            int length = text.length();
            benchmark::DoNotOptimize(length);
        }
    }
    unregister_core_types();
}
BENCHMARK(std_call_length)->Name("std/call_length");

void vexel_call_push_back(benchmark::State &state) {
    register_core_types();
    {
        Array array;
        // Shares its elements with array, so clearing array below also empties what value appends
        // to.
        Variant value = array;
        Variant element = 7;
        const Variant *args[] = {&element};
        const StringName method("push_back");
        Variant::CallError error;
        int pushed = 0;
        for (auto _ : state) {
            // The return slot is nullptr, so no result is kept, while the found case receives a
            // Variant from each call.
            value.call(method, args, 1, nullptr, error);
            // The clear falls inside the timing, but only once in 4096 appends, and the three
            // push_back cases do it alike.
            if (++pushed == push_batch) {
                array.clear();
                pushed = 0;
            }
        }
        benchmark::DoNotOptimize(array.size());
    }
    unregister_core_types();
}
BENCHMARK(vexel_call_push_back)->Name("vexel/call_push_back");

void found_call_push_back(benchmark::State &state) {
    register_core_types();
    {
        Array array;
        Variant value = array;
        Variant element = 7;
        const Variant *args[] = {&element};
        const Variant::BuiltinMethod *method = Variant::find_builtin_method(Variant::ARRAY, StringName("push_back"));
        Variant::CallError error;
        int pushed = 0;
        for (auto _ : state) {
            Variant ret = value.call_builtin_method(method, args, 1, error);
            benchmark::DoNotOptimize(ret);
            if (++pushed == push_batch) {
                array.clear();
                pushed = 0;
            }
        }
        benchmark::DoNotOptimize(array.size());
    }
    unregister_core_types();
}
BENCHMARK(found_call_push_back)->Name("found/call_push_back");

void std_call_push_back(benchmark::State &state) {
    register_core_types();
    {
        Array array;
        Variant element = 7;
        int pushed = 0;
        for (auto _ : state) {
            (void)array.push_back(element);
            if (++pushed == push_batch) {
                array.clear();
                pushed = 0;
            }
        }
        benchmark::DoNotOptimize(array.size());
    }
    unregister_core_types();
}
BENCHMARK(std_call_push_back)->Name("std/call_push_back");

} // namespace
