// The idle cost of one frame: Main::iteration of an empty main loop with "--fixed-fps" off and no
// frame sleep ("application/run/low_processor_mode_sleep_usec" 0), so what is measured is the
// frame's own work (timer, physics steps, servers, statistics), beside a bare loop that calls an
// empty function (the "std" twin).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/os/main_loop.h"
#include "main/main.h"
#include "platform/headless/os_server.h"

namespace {

// The project's folder, removed on every way out.
struct TemporaryFolder {
    std::string path;
    ~TemporaryFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

void BM_engine_frame(benchmark::State &state) {
    std::string folder = (std::filesystem::temp_directory_path() / "vexel-bench-frame-XXXXXX").string();
    if (!mkdtemp(folder.data())) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const TemporaryFolder remover{folder};
    std::ofstream(folder + "/project.vexel")
        << "config_version=4\n\n[application]\n\nconfig/name=\"Frame Bench\"\nrun/main_scene=\"res://main.tscn\"\n"
           "run/main_loop_type=\"MainLoop\"\nrun/low_processor_mode_sleep_usec=0\nrun/disable_stdout=true\n\n"
           "[logging]\n\nfile_logging/enable_file_logging.pc=false\n";

    {
        OS_Server os;
        std::string path_arg = "--path";
        char *argv[] = {path_arg.data(), folder.data()};
        if (Main::setup("vexel_bench_frame_idle", 2, argv) != OK || !Main::start()) {
            state.SkipWithError("the engine did not start");
            return;
        }
        os.get_main_loop()->init();
        for (auto _ : state) {
            benchmark::DoNotOptimize(Main::iteration());
        }
        os.get_main_loop()->finish();
        Main::cleanup();
    }
}

void empty_step() {
    benchmark::ClobberMemory();
}

void BM_bare_frame(benchmark::State &state) {
    void (*volatile step)() = empty_step;
    for (auto _ : state) {
        step();
    }
    state.SetLabel("different work: an empty call, the floor a frame is measured against");
}

BENCHMARK(BM_engine_frame)->Name("vexel/idle_frame");
BENCHMARK(BM_bare_frame)->Name("std/idle_frame");

} // namespace
