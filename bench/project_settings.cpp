// Settings lookups by name and repeated declarations, over tables of growing size: the time of a
// hit should not grow with the table.

#include <benchmark/benchmark.h>

#include "core/config/project_settings.h"
#include "core/register_core_types.h"

namespace {

// The name table and a settings singleton for the whole run, filled with `count` settings.
ProjectSettings *settings_with(int p_count) {
    static bool core_ready = false;
    if (!core_ready) {
        register_core_types();
        core_ready = true;
    }
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (!settings) {
        settings = memnew(ProjectSettings);
    }
    for (int i = 0; i < p_count; i++) {
        settings->set_setting("bench/section_" + itos(i % 64) + "/key_" + itos(i), i);
    }
    return settings;
}

void vexel_get_setting(benchmark::State &state) {
    ProjectSettings *settings = settings_with((int)state.range(0));
    const String name = "bench/section_1/key_1";
    for (auto _ : state) {
        Variant value = settings->get_setting(name);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(vexel_get_setting)->Name("project_settings/get_setting")->Arg(16)->Arg(1024)->Arg(65536);

void vexel_global_get(benchmark::State &state) {
    ProjectSettings *settings = settings_with((int)state.range(0));
    benchmark::DoNotOptimize(settings);
    const StringName name("bench/section_1/key_1");
    for (auto _ : state) {
        Variant value = GLOBAL_GET(name);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(vexel_global_get)->Name("project_settings/global_get")->Arg(16)->Arg(1024)->Arg(65536);

void vexel_global_def_hit(benchmark::State &state) {
    ProjectSettings *settings = settings_with((int)state.range(0));
    benchmark::DoNotOptimize(settings);
    const StringName name("bench/section_2/key_2");
    for (auto _ : state) {
        Variant value = GLOBAL_DEF(name, 2);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(vexel_global_def_hit)->Name("project_settings/global_def_hit")->Arg(16)->Arg(1024)->Arg(65536);

} // namespace
