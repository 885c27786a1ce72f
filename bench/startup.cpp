// Start-up to the first frame and clean-up of an empty project ("--quit"), running the real
// executable, beside the start-up of the Python interpreter ("python3 -c pass", the "std" twin)
// and of Lua ("lua5.4 -e ''"). Each iteration spawns one process and waits for it; the counter
// peak_rss_MB is the largest resident set any run of that program reached. The ratio table at the
// end gives vexel / python and lua / python; the goal is at or under python's time and under
// 40 MB resident.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

namespace {

// The project's folder, removed when the program ends.
struct TemporaryFolder {
    std::string path;
    ~TemporaryFolder() {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

// The project: a main loop that runs one frame and quits; no file log.
std::string empty_project() {
    static TemporaryFolder folder;
    std::string &path = folder.path;
    if (!path.empty()) {
        return path;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "vexel-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        return "";
    }
    path = pattern;
    std::ofstream(path + "/project.vexel") << "config_version=4\n\n[application]\n\nconfig/name=\"Bench\"\n"
                                              "run/main_scene=\"res://main.tscn\"\nrun/main_loop_type=\"MainLoop\"\n\n"
                                              "[logging]\n\nfile_logging/enable_file_logging.pc=false\n";
    return path;
}

// Runs the program once; false when it could not start or failed. r_maxrss_kb: its peak RSS.
bool run_once(const std::vector<std::string> &p_argv, long &r_maxrss_kb) {
    std::vector<char *> argv;
    for (const std::string &arg : p_argv) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid) {
        return false;
    }
    r_maxrss_kb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void run_program(benchmark::State &state, const std::vector<std::string> &p_argv) {
    long peak_kb = 0;
    for (auto _ : state) {
        long rss_kb = 0;
        if (!run_once(p_argv, rss_kb)) {
            state.SkipWithError(("could not run " + p_argv[0]).c_str());
            return;
        }
        peak_kb = std::max(peak_kb, rss_kb);
    }
    state.counters["peak_rss_MB"] = (double)peak_kb / 1024.0;
}

void BM_vexel(benchmark::State &state) {
    run_program(state, {VEXEL_SERVER_PATH, "--path", empty_project(), "--quit"});
}
void BM_python(benchmark::State &state) {
    // The system interpreter when there is one: a version manager's shim earlier in PATH would
    // time the shim, not Python.
    const char *python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    run_program(state, {python, "-c", "pass"});
    state.SetLabel("different work: the interpreter's start-up, the yardstick of the goal");
}
void BM_lua(benchmark::State &state) {
    run_program(state, {"lua5.4", "-e", ""});
    state.SetLabel("different work: the interpreter's start-up");
}

BENCHMARK(BM_vexel)->Name("vexel/startup_quit")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_python)->Name("std/startup_quit")->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_lua)->Name("lua/startup_quit")->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
