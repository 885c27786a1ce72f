// Script runtime: six small programs run by the virtual machine and the same programs run by
// Lua 5.4 and by the system's Python 3, with the same clock and the same runs on every side.
//
// How each side is timed: every iteration is one call of the program's run(), measured by this
// process's wall clock (Google Benchmark's real time). VXScript runs in this process. Lua and
// Python each run as one long-lived interpreter process that reads "run" lines on its standard
// input and answers each with run()'s result; the round trip of a request is in the timing, and
// "<lua|python>/round_trip" shows how small it is. Start-up and compilation are outside the timing
// on every side, and every side makes one untimed warm run first. Every result, warm and timed, is
// checked against the value the program must give, so that no side is timed doing less work.
//
// String building is written as each language's users write it: VXScript appends with
// `s += "x"`, Lua collects the parts in a table and joins them with table.concat, Python
// collects them in a list and joins them with "".join.
//
// The ratio table (bench/common/ratio_main.cpp) prints VXScript's time over Lua's and over
// Python's for each program; below 1.0 VXScript is faster. A missing interpreter is skipped.
// bench/vxscript_callgrind.sh counts the instructions of the same programs on every side.

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "modules/vxscript/register_types.h"
#include "modules/vxscript/vxscript.h"

namespace {

const char *const lua_path = "/usr/bin/lua5.4";
const char *const python_path = "/usr/bin/python3";

struct Program {
    const char *name;
    int64_t result;       // what run() returns on every side
    const char *vxscript; // the body of "static func run():" and what follows it
    const char *lua;      // a chunk that defines run()
    const char *python;   // a module that defines run()
};

const Program programs[] = {
        {"fib27", 196418,
         "    return fib(27)\n\nstatic func fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\n",
         "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
         "function run() return fib(27) end\n",
         "def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\n"
         "def run():\n    return fib(27)\n"},
        {"int_loop_10m", 49999995000000, "    var s = 0\n    for i in range(10000000):\n        s += i\n    return s\n",
         "function run() local s = 0 for i = 0, 9999999 do s = s + i end return s end\n",
         "def run():\n    s = 0\n    for i in range(10000000):\n        s += i\n    return s\n"},
        {"array_1m", 1000000, "    var a = []\n    for i in range(1000000):\n        a.append(i)\n    return a.size()\n",
         "function run() local a = {} for i = 0, 999999 do a[#a + 1] = i end return #a end\n",
         "def run():\n    a = []\n    for i in range(1000000):\n        a.append(i)\n    return len(a)\n"},
        {"string_build_1m", 1000000,
         "    var s = \"\"\n    for i in range(1000000):\n        s += \"x\"\n    return s.length()\n",
         "function run() local t = {} for i = 1, 1000000 do t[#t + 1] = \"x\" end local s = table.concat(t) return #s end\n",
         "def run():\n    parts = []\n    for i in range(1000000):\n        parts.append(\"x\")\n    s = \"\".join(parts)\n"
         "    return len(s)\n"},
        // Keys spread over the integers (i * 7919), so that no side can store them as a dense array.
        {"dictionary_100k", 4999950000,
         "    var d = {}\n    for i in range(100000):\n        d[i * 7919] = i\n    var t = 0\n    for i in range(100000):\n"
         "        t += d[i * 7919]\n    return t\n",
         "function run() local d = {} for i = 0, 99999 do d[i * 7919] = i end local t = 0 "
         "for i = 0, 99999 do t = t + d[i * 7919] end return t end\n",
         "def run():\n    d = {}\n    for i in range(100000):\n        d[i * 7919] = i\n    t = 0\n    for i in range(100000):\n"
         "        t += d[i * 7919]\n    return t\n"},
        {"method_call_1m", 499999500000,
         "    var c = Counter.new()\n    for i in range(1000000):\n        c.add(i)\n    return c.n\n\n"
         "class Counter:\n    var n = 0\n    func add(v):\n        n += v\n",
         "local Counter = {} Counter.__index = Counter\n"
         "function Counter:add(v) self.n = self.n + v end\n"
         "function run() local c = setmetatable({n = 0}, Counter) for i = 0, 999999 do c:add(i) end return c.n end\n",
         "class Counter:\n    def __init__(self):\n        self.n = 0\n    def add(self, v):\n        self.n += v\n"
         "def run():\n    c = Counter()\n    for i in range(1000000):\n        c.add(i)\n    return c.n\n"},
};

// Each case runs a fixed number of timed runs per repetition on every side; the table uses the
// median of the repetitions.
constexpr int runs_per_repetition = 5;
constexpr int repetitions = 3;

// The language as a project has it: core, settings, the VXScript module and its globals.
class ScriptFixture {
    ProjectSettings *settings = nullptr;

public:
    ScriptFixture() {
        register_core_types();
        settings = memnew(ProjectSettings);
        register_vxscript_types();
        VXScriptLanguage::get_singleton()->init();
    }
    ~ScriptFixture() {
        VXScriptLanguage::get_singleton()->finish();
        unregister_vxscript_types();
        memdelete(settings);
        unregister_core_types();
    }
};

void vxscript_program(benchmark::State &state, const Program *p_program) {
    ScriptFixture fixture;
    Ref<VXScript> script;
    script.instance();
    script->set_source_code(
            String::utf8((std::string("extends Reference\n\nstatic func run():\n") + p_program->vxscript).c_str()));
    if (script->reload() != OK) {
        state.SkipWithError("the VXScript program does not compile");
        return;
    }
    Variant::CallError ce;
    const Variant warm = script->call("run", nullptr, 0, ce);
    if (warm.get_type() != Variant::INT || int64_t(warm) != p_program->result) {
        state.SkipWithError("the VXScript program gives a wrong result");
        return;
    }
    for (auto _ : state) {
        const Variant result = script->call("run", nullptr, 0, ce);
        if (result.get_type() != Variant::INT || int64_t(result) != p_program->result) {
            state.SkipWithError("the VXScript program gave a wrong result");
            break;
        }
    }
}

// One interpreter process that runs the program's run() once per request line and answers with
// its result (or "pong" to any other line). Closing its input ends it.
class Interpreter {
    pid_t pid = -1;
    FILE *to_child = nullptr;
    FILE *from_child = nullptr;

public:
    Interpreter(const char *p_path, const char *p_flag, const std::string &p_source) {
        int in_pipe[2];
        int out_pipe[2];
        if (pipe(in_pipe) != 0) {
            return;
        }
        if (pipe(out_pipe) != 0) {
            close(in_pipe[0]);
            close(in_pipe[1]);
            return;
        }
        pid = fork();
        if (pid == 0) {
            dup2(in_pipe[0], STDIN_FILENO);
            dup2(out_pipe[1], STDOUT_FILENO);
            close(in_pipe[0]);
            close(in_pipe[1]);
            close(out_pipe[0]);
            close(out_pipe[1]);
            execl(p_path, p_path, p_flag, p_source.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(in_pipe[0]);
        close(out_pipe[1]);
        if (pid < 0) {
            close(in_pipe[1]);
            close(out_pipe[0]);
            return;
        }
        to_child = fdopen(in_pipe[1], "w");
        from_child = fdopen(out_pipe[0], "r");
    }

    ~Interpreter() {
        if (to_child) {
            fclose(to_child);
        }
        if (from_child) {
            fclose(from_child);
        }
        if (pid > 0) {
            int status = 0;
            waitpid(pid, &status, 0);
        }
    }

    Interpreter(const Interpreter &) = delete;
    Interpreter &operator=(const Interpreter &) = delete;

    // Sends one request line and returns the answer line without its end, or "" when the
    // interpreter has gone.
    std::string request(const char *p_line) {
        if (!to_child || !from_child) {
            return "";
        }
        fputs(p_line, to_child);
        fputc('\n', to_child);
        fflush(to_child);
        char answer[64];
        if (!fgets(answer, sizeof(answer), from_child)) {
            return "";
        }
        answer[strcspn(answer, "\n")] = '\0';
        return answer;
    }
};

const char *const lua_driver = "\nfor line in io.lines() do\n"
                               "    if line == 'run' then io.write(tostring(run()), '\\n') else io.write('pong\\n') end\n"
                               "    io.flush()\nend\n";
const char *const python_driver = "\nimport sys\nwhile True:\n    line = sys.stdin.readline()\n    if not line:\n"
                                  "        break\n    print(run() if line == 'run\\n' else 'pong', flush=True)\n";

bool is_executable(const char *p_path) { return access(p_path, X_OK) == 0; }

// p_program null: only the round trip of a request is timed.
void interpreter_program(benchmark::State &state, const char *p_path, const char *p_flag, const char *p_source,
                         const char *p_driver, const Program *p_program) {
    if (!is_executable(p_path)) {
        state.SkipWithError((std::string(p_path) + " not installed (tools/install-deps.sh)").c_str());
        return;
    }
    Interpreter interpreter(p_path, p_flag, std::string(p_source) + p_driver);
    const char *request = p_program ? "run" : "ping";
    const std::string expected = p_program ? std::to_string(p_program->result) : "pong";
    if (interpreter.request(request) != expected) {
        state.SkipWithError((std::string(p_path) + " did not give the program's result").c_str());
        return;
    }
    for (auto _ : state) {
        if (interpreter.request(request) != expected) {
            state.SkipWithError((std::string(p_path) + " failed or gave a wrong result").c_str());
            break;
        }
    }
}

void lua_program(benchmark::State &state, const Program *p_program) {
    // The interpreter needs a run() to define; the round trip never calls it.
    interpreter_program(state, lua_path, "-e", p_program ? p_program->lua : "function run() end\n", lua_driver,
                        p_program);
}

void python_program(benchmark::State &state, const Program *p_program) {
    interpreter_program(state, python_path, "-c", p_program ? p_program->python : "def run():\n    pass\n",
                        python_driver, p_program);
}

// The first line an interpreter prints for its version flag, as the context of the run.
std::string version_of(const char *p_path, const char *p_flag) {
    if (!is_executable(p_path)) {
        return "not installed";
    }
    const std::string command = std::string(p_path) + " " + p_flag + " 2>&1";
    FILE *pipe_in = popen(command.c_str(), "r");
    if (!pipe_in) {
        return "unknown";
    }
    char line[256] = {};
    if (!fgets(line, sizeof(line), pipe_in)) {
        line[0] = '\0';
    }
    pclose(pipe_in);
    line[strcspn(line, "\n")] = '\0';
    return std::string(p_path) + " (" + line + ")";
}

// -- Programs as files, for counting instructions per side (bench/vxscript_callgrind.sh) ----------
//
// With VEXEL_VXSCRIPT_EXPORT=<folder> set, the benchmark writes each program for every side as a
// whole-process run instead of timing: "<name>.vx" (a --script main loop of the server), "<name>.lua"
// and "<name>.py" call run() once and print its result; the ".empty" twins load the same source and
// print the same result without calling run(), so that subtracting their count leaves the run alone.
// "<name>.result" holds the value to check, "programs" the names in order, and "project.vexel" makes
// the folder a project for the server.

bool write_file(const std::string &p_path, const std::string &p_text) {
    FILE *file = fopen(p_path.c_str(), "wb");
    if (!file) {
        return false;
    }
    const bool written = fwrite(p_text.data(), 1, p_text.size(), file) == p_text.size();
    return fclose(file) == 0 && written;
}

bool export_programs(const std::string &p_folder) {
    bool ok = write_file(p_folder + "/project.vexel", "config_version=4\n\n[application]\n\nconfig/name=\"VXScript programs\"\n");
    std::string names;
    for (const Program &p : programs) {
        const std::string base = p_folder + "/" + p.name;
        const std::string result = std::to_string(p.result);
        const std::string vxscript = std::string("extends SceneTree\n\nstatic func run():\n") + p.vxscript;
        const std::string vx_main = "\nfunc _initialize():\n    print(%s)\n    quit()\n";
        char line[128];
        snprintf(line, sizeof(line), vx_main.c_str(), "run()");
        ok = write_file(base + ".vx", vxscript + line) && ok;
        snprintf(line, sizeof(line), vx_main.c_str(), result.c_str());
        ok = write_file(base + ".empty.vx", vxscript + line) && ok;
        ok = write_file(base + ".lua", std::string(p.lua) + "print(run())\n") && ok;
        ok = write_file(base + ".empty.lua", std::string(p.lua) + "print(" + result + ")\n") && ok;
        ok = write_file(base + ".py", std::string(p.python) + "print(run())\n") && ok;
        ok = write_file(base + ".empty.py", std::string(p.python) + "print(" + result + ")\n") && ok;
        ok = write_file(base + ".result", result + "\n") && ok;
        names += std::string(p.name) + "\n";
    }
    return write_file(p_folder + "/programs", names) && ok;
}

const bool registered = [] {
    if (const char *folder = getenv("VEXEL_VXSCRIPT_EXPORT")) {
        const bool ok = export_programs(folder);
        fprintf(ok ? stdout : stderr, ok ? "wrote the programs to %s\n" : "could not write the programs to %s\n",
                folder);
        exit(ok ? 0 : 1); // nothing is timed in this mode
    }
    benchmark::AddCustomContext("lua", version_of(lua_path, "-v"));
    benchmark::AddCustomContext("python", version_of(python_path, "--version"));
    benchmark::AddCustomContext("string building",
                                "VXScript s += \"x\"; Lua table.concat of a table; Python \"\".join of a list");
    benchmark::AddCustomContext("timing", "wall clock per run(); one warm run first; median of the repetitions");
    for (const Program &p : programs) {
        const std::string name = p.name;
        for (auto *b : {benchmark::RegisterBenchmark(("vexel/" + name).c_str(), vxscript_program, &p),
                        benchmark::RegisterBenchmark(("lua/" + name).c_str(), lua_program, &p),
                        benchmark::RegisterBenchmark(("python/" + name).c_str(), python_program, &p)}) {
            b->UseRealTime()
                    ->Iterations(runs_per_repetition)
                    ->Repetitions(repetitions)
                    ->ReportAggregatesOnly(true)
                    ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RegisterBenchmark("lua/round_trip", lua_program, nullptr)->UseRealTime()->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("python/round_trip", python_program, nullptr)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
    return true;
}();

} // namespace
