// Script runtime: six small programs run by the virtual machine and, in the same run, the same
// programs in Lua 5.4 and Python 3 (each timed inside its interpreter, so start-up is not counted).
// The ratio lines print VXScript's time over Lua's ("<case>_vs_lua") and over Python's
// ("<case>_vs_python"); below 1.0 VXScript is faster. An interpreter that is missing is skipped.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "modules/vxscript/register_types.h"
#include "modules/vxscript/vxscript.h"

namespace {

struct Program {
    const char *name;
    const char *vxscript; // the body of "static func run():"
    const char *lua;      // a chunk that defines run()
    const char *python;   // a module that defines run()
};

const Program programs[] = {
        {"fib27",
         "    return fib(27)\n\nstatic func fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\n",
         "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
         "function run() return fib(27) end\n",
         "def fib(n):\n    if n < 2:\n        return n\n    return fib(n - 1) + fib(n - 2)\n"
         "def run():\n    return fib(27)\n"},
        {"int_loop_10m", "    var s = 0\n    for i in range(10000000):\n        s += i\n    return s\n",
         "function run() local s = 0 for i = 0, 9999999 do s = s + i end return s end\n",
         "def run():\n    s = 0\n    for i in range(10000000):\n        s += i\n    return s\n"},
        {"array_1m", "    var a = []\n    for i in range(1000000):\n        a.append(i)\n    return a.size()\n",
         "function run() local a = {} for i = 0, 999999 do a[#a + 1] = i end return #a end\n",
         "def run():\n    a = []\n    for i in range(1000000):\n        a.append(i)\n    return len(a)\n"},
        {"string_concat_100k", "    var s = \"\"\n    for i in range(100000):\n        s += \"x\"\n    return s.length()\n",
         "function run() local s = \"\" for i = 1, 100000 do s = s .. \"x\" end return #s end\n",
         "def run():\n    s = \"\"\n    for i in range(100000):\n        s += \"x\"\n    return len(s)\n"},
        {"dictionary_100k",
         "    var d = {}\n    for i in range(100000):\n        d[i] = i\n    var t = 0\n    for i in range(100000):\n"
         "        t += d[i]\n    return t\n",
         "function run() local d = {} for i = 0, 99999 do d[i] = i end local t = 0 "
         "for i = 0, 99999 do t = t + d[i] end return t end\n",
         "def run():\n    d = {}\n    for i in range(100000):\n        d[i] = i\n    t = 0\n    for i in range(100000):\n"
         "        t += d[i]\n    return t\n"},
        {"method_call_1m",
         "    var c = Counter.new()\n    for i in range(1000000):\n        c.add(i)\n    return c.n\n\n"
         "class Counter:\n    var n = 0\n    func add(v):\n        n += v\n",
         "local Counter = {} Counter.__index = Counter\n"
         "function Counter:add(v) self.n = self.n + v end\n"
         "function run() local c = setmetatable({n = 0}, Counter) for i = 0, 999999 do c:add(i) end return c.n end\n",
         "class Counter:\n    def __init__(self):\n        self.n = 0\n    def add(self, v):\n        self.n += v\n"
         "def run():\n    c = Counter()\n    for i in range(1000000):\n        c.add(i)\n    return c.n\n"},
};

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
    {
        Ref<VXScript> script;
        script.instance();
        script->set_source_code(String::utf8((std::string("extends Reference\n\nstatic func run():\n") +
                                              p_program->vxscript)
                                                     .c_str()));
        if (script->reload() != OK) {
            state.SkipWithError("the VXScript program does not compile");
            return;
        }
        for (auto _ : state) {
            Variant::CallError ce;
            benchmark::DoNotOptimize(script->call("run", nullptr, 0, ce));
        }
    }
}

std::string write_temp(const std::string &p_name, const std::string &p_text) {
    const char *tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexel-bench-vx-" + p_name;
    std::ofstream out(path, std::ios::binary);
    out << p_text;
    return path;
}

bool have_tool(const char *p_name) {
    std::string command = std::string("command -v ") + p_name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// Runs p_program's run() once inside the interpreter p_tool; the interpreter writes the seconds it
// took to the timing file. The driver text differs per language.
void external_program(benchmark::State &state, const char *p_tool, const std::string &p_name,
                      const std::string &p_source, const std::string &p_driver) {
    if (!have_tool(p_tool)) {
        state.SkipWithError((std::string(p_tool) + " not installed (tools/install-deps.sh)").c_str());
        return;
    }
    const std::string program = write_temp(p_name, p_source + p_driver);
    const std::string timing = program + ".time";
    const std::string command = std::string(p_tool) + " '" + program + "' '" + timing + "'";
    for (auto _ : state) {
        if (system(command.c_str()) != 0) {
            state.SkipWithError((std::string(p_tool) + " failed").c_str());
            break;
        }
        std::ifstream in(timing);
        double seconds = 0;
        in >> seconds;
        state.SetIterationTime(seconds);
    }
    remove(program.c_str());
    remove(timing.c_str());
}

void lua_program(benchmark::State &state, const Program *p_program) {
    external_program(state, "lua5.4", std::string(p_program->name) + ".lua", p_program->lua,
                     "local t = os.clock() run() local e = os.clock() - t\n"
                     "local f = io.open(arg[1], 'w') f:write(string.format('%.9f', e)) f:close()\n");
}

void python_program(benchmark::State &state, const Program *p_program) {
    external_program(state, "python3", std::string(p_program->name) + ".py", p_program->python,
                     "import sys, time\nt = time.perf_counter()\nrun()\ne = time.perf_counter() - t\n"
                     "open(sys.argv[1], 'w').write('%.9f' % e)\n");
}

const bool registered = [] {
    for (const Program &p : programs) {
        for (const char *rival : {"lua", "python"}) {
            const std::string ratio = std::string(p.name) + "_vs_" + rival;
            benchmark::RegisterBenchmark(("vexel/" + ratio).c_str(), vxscript_program, &p)
                    ->Unit(benchmark::kMillisecond);
            auto *other = std::string(rival) == "lua"
                                  ? benchmark::RegisterBenchmark(("std/" + ratio).c_str(), lua_program, &p)
                                  : benchmark::RegisterBenchmark(("std/" + ratio).c_str(), python_program, &p);
            other->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
