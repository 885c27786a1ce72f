// Script front end: tokenizing and parsing a generated script of about 10,000 lines, in lines per
// second, beside two other parsers run on programs of the same shape in the same run: `luac5.4 -p`
// (parse and compile, no output; its start-up, timed on an empty file, is taken off) and Python's
// compile() (timed inside the interpreter). A tool that is missing is skipped. Python is the
// system's interpreter (/usr/bin/python3, as in startup.cpp), not whichever `python3` PATH finds
// first; its label names the build that ran. The three sides share the case name parse_10k_lines,
// so the ratio table prints vexel over each; every side is wall time on the monotonic clock
// (std::chrono::steady_clock here, time.perf_counter inside Python, both CLOCK_MONOTONIC).
//
// The script parse includes inheritance resolution and the type checks; the figures are printed as
// the counter lines/s.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

#include "core/register_core_types.h"
#include "core/string/print_string.h"
#include "modules/vxscript/vxscript_parser.h"

namespace {

const int kFunctions = 700; // 14 lines each, plus the header: about 10,000 lines

// The same program in three languages: functions with locals, conditions, loops, arithmetic,
// calls, arrays, dictionaries and strings.
std::string script_source(int *r_lines) {
    std::string s = "extends Reference\n\nconst LIMIT = 100\nvar total = 0\n\n";
    for (int i = 0; i < kFunctions; i++) {
        std::string n = std::to_string(i);
        s += "func f" + n + "(a, b = 2):\n";
        s += "\tvar x = a * " + n + " + b - 3\n";
        s += "\tvar items = [1, 2, 3, x, \"text " + n + "\"]\n";
        s += "\tvar d = {\"k\": x, \"n\": " + n + "}\n";
        s += "\tif x > LIMIT and b != 0:\n";
        s += "\t\tx = x / b\n";
        s += "\telif x < -LIMIT:\n";
        s += "\t\tx = -x\n";
        s += "\telse:\n";
        s += "\t\tx += 1\n";
        s += "\tfor i in range(10):\n";
        s += "\t\ttotal += items[i % 4] * d[\"n\"]\n";
        s += "\twhile x > 10: x -= 10\n";
        s += "\treturn str(x) + \"!\"\n";
    }
    *r_lines = 5 + kFunctions * 14;
    return s;
}

std::string lua_source() {
    std::string s = "local LIMIT = 100\nlocal total = 0\n\n";
    for (int i = 0; i < kFunctions; i++) {
        std::string n = std::to_string(i);
        s += "function f" + n + "(a, b)\n";
        s += "  b = b or 2\n";
        s += "  local x = a * " + n + " + b - 3\n";
        s += "  local items = {1, 2, 3, x, \"text " + n + "\"}\n";
        s += "  local d = {k = x, n = " + n + "}\n";
        s += "  if x > LIMIT and b ~= 0 then\n";
        s += "    x = x / b\n";
        s += "  elseif x < -LIMIT then\n";
        s += "    x = -x\n";
        s += "  else\n";
        s += "    x = x + 1\n";
        s += "  end\n";
        s += "  for i = 0, 9 do total = total + items[i % 4 + 1] * d[\"n\"] end\n";
        s += "  while x > 10 do x = x - 10 end\n";
        s += "  return tostring(x) .. \"!\"\n";
        s += "end\n";
    }
    return s;
}

std::string python_source() {
    std::string s = "LIMIT = 100\ntotal = 0\n\n";
    for (int i = 0; i < kFunctions; i++) {
        std::string n = std::to_string(i);
        s += "def f" + n + "(a, b=2):\n";
        s += "    global total\n";
        s += "    x = a * " + n + " + b - 3\n";
        s += "    items = [1, 2, 3, x, \"text " + n + "\"]\n";
        s += "    d = {\"k\": x, \"n\": " + n + "}\n";
        s += "    if x > LIMIT and b != 0:\n";
        s += "        x = x / b\n";
        s += "    elif x < -LIMIT:\n";
        s += "        x = -x\n";
        s += "    else:\n";
        s += "        x += 1\n";
        s += "    for i in range(10):\n";
        s += "        total += items[i % 4] * d[\"n\"]\n";
        s += "    while x > 10: x -= 10\n";
        s += "    return str(x) + \"!\"\n";
    }
    return s;
}

std::string write_temp(const std::string &p_name, const std::string &p_text) {
    const char *tmp = getenv("TMPDIR");
    std::string path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vexel-bench-" + p_name;
    std::ofstream out(path, std::ios::binary);
    out << p_text;
    return path;
}

bool have_tool(const char *p_name) {
    std::string command = std::string("command -v ") + p_name + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// The system's interpreter when there is one, else the first on PATH.
std::string python_path() {
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// The first line a command prints ("Python 3.11.2").
std::string output_of(const std::string &p_command) {
    std::string text;
    if (FILE *pipe = popen(p_command.c_str(), "r")) {
        char line[256];
        if (fgets(line, sizeof(line), pipe)) {
            text = line;
        }
        pclose(pipe);
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

double seconds_of(const std::string &p_command) {
    auto start = std::chrono::steady_clock::now();
    int rc = system(p_command.c_str());
    auto end = std::chrono::steady_clock::now();
    if (rc != 0) {
        return -1.0;
    }
    return std::chrono::duration<double>(end - start).count();
}

void vexel_parse(benchmark::State &state) {
    register_core_types();
    _print_error_enabled = false;
    {
        int lines = 0;
        String source = String::utf8(script_source(&lines).c_str());
        for (auto _ : state) {
            VXScriptParser parser;
            Error err = parser.parse(source, "res://", false, "res://bench.vx");
            if (err != OK) {
                state.SkipWithError(parser.get_error().utf8().get_data());
                break;
            }
            benchmark::DoNotOptimize(parser.get_parse_tree());
        }
        state.counters["lines/s"] = benchmark::Counter((double)lines * state.iterations(), benchmark::Counter::kIsRate);
    }
    _print_error_enabled = true;
    unregister_core_types();
}
BENCHMARK(vexel_parse)->Name("vexel/parse_10k_lines")->Unit(benchmark::kMillisecond);

void vexel_tokenize(benchmark::State &state) {
    register_core_types();
    {
        int lines = 0;
        String source = String::utf8(script_source(&lines).c_str());
        for (auto _ : state) {
            VXScriptTokenizerText tokenizer;
            tokenizer.set_source_text(source);
            while (tokenizer.get_token() != VXScriptTokenizer::TK_EOF &&
                   tokenizer.get_token() != VXScriptTokenizer::TK_ERROR) {
                tokenizer.advance();
            }
        }
        state.counters["lines/s"] = benchmark::Counter((double)lines * state.iterations(), benchmark::Counter::kIsRate);
    }
    unregister_core_types();
}
BENCHMARK(vexel_tokenize)->Name("vexel/tokenize_10k_lines")->Unit(benchmark::kMillisecond);

// A compiled buffer of 200,000 lines whose line table is stored in ascending or in descending
// token order: reading it must cost the same either way (one sort, no shifting per entry).
Vector<uint8_t> line_table_buffer(bool p_descending) {
    const uint32_t lines = 200000;
    const uint32_t tokens = lines + 1; // one newline token a line, then the end of file
    Vector<uint8_t> buf;
    (void)buf.resize(24 + lines * 8 + tokens);
    uint8_t *w = buf.ptrw();
    auto put = [&w](uint32_t p_value) {
        for (int i = 0; i < 4; i++) {
            *w++ = uint8_t(p_value >> (8 * i));
        }
    };
    *w++ = 'V';
    *w++ = 'X';
    *w++ = 'S';
    *w++ = 'C';
    put(13);
    put(0);
    put(0);
    put(lines);
    put(tokens);
    for (uint32_t i = 0; i < lines; i++) {
        const uint32_t token = p_descending ? lines - 1 - i : i;
        put(token);
        put(token + 1);
    }
    for (uint32_t i = 0; i < lines; i++) {
        *w++ = VXScriptTokenizer::TK_NEWLINE;
    }
    *w++ = VXScriptTokenizer::TK_EOF;
    return buf;
}

void vexel_read_line_table(benchmark::State &state) {
    register_core_types();
    {
        const Vector<uint8_t> buf = line_table_buffer(state.range(0) != 0);
        for (auto _ : state) {
            VXScriptTokenizerBuffer tokenizer;
            if (tokenizer.set_code_buffer(buf) != OK) {
                state.SkipWithError("the buffer was refused");
                break;
            }
            benchmark::DoNotOptimize(tokenizer.get_token_line());
        }
    }
    unregister_core_types();
}
BENCHMARK(vexel_read_line_table)->Name("vexel/read_200k_line_entries_ascending")->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(vexel_read_line_table)->Name("vexel/read_200k_line_entries_descending")->Arg(1)->Unit(benchmark::kMillisecond);

// luac5.4 -p on the Lua twin; the process start-up (luac on an empty file) is subtracted.
void lua_parse(benchmark::State &state) {
    if (!have_tool("luac5.4")) {
        state.SkipWithError("luac5.4 not installed (tools/install-deps.sh)");
        return;
    }
    int lines = 0;
    script_source(&lines);
    std::string program = write_temp("program.lua", lua_source());
    std::string empty = write_temp("empty.lua", "");
    for (auto _ : state) {
        double full = seconds_of("luac5.4 -p '" + program + "'");
        double startup = seconds_of("luac5.4 -p '" + empty + "'");
        if (full < 0 || startup < 0) {
            state.SkipWithError("luac5.4 failed");
            break;
        }
        state.SetIterationTime(full > startup ? full - startup : full);
    }
    state.counters["lines/s"] = benchmark::Counter((double)lines * state.iterations(), benchmark::Counter::kIsRate);
    remove(program.c_str());
    remove(empty.c_str());
}
BENCHMARK(lua_parse)->Name("lua/parse_10k_lines")->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// Python's compile() of the Python twin, timed inside the interpreter.
void python_compile(benchmark::State &state) {
    const std::string python = python_path();
    if (!have_tool(python.c_str())) {
        state.SkipWithError("python3 not installed");
        return;
    }
    state.SetLabel(python + " (" + output_of(python + " --version 2>&1") + ")");
    int lines = 0;
    script_source(&lines);
    std::string program = write_temp("program.py", python_source());
    std::string timing = program + ".time";
    for (auto _ : state) {
        std::string command = python + " -c \"import time; s = open('" + program +
                              "').read(); t = time.perf_counter(); compile(s, 'p', 'exec'); "
                              "open('" + timing + "', 'w').write(repr(time.perf_counter() - t))\"";
        if (seconds_of(command) < 0) {
            state.SkipWithError("python3 failed");
            break;
        }
        std::ifstream in(timing);
        double seconds = 0;
        in >> seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["lines/s"] = benchmark::Counter((double)lines * state.iterations(), benchmark::Counter::kIsRate);
    remove(program.c_str());
    remove(timing.c_str());
}
BENCHMARK(python_compile)->Name("python/parse_10k_lines")->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
