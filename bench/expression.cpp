// Expression: one parse, then 100,000 executions of the same tree with changing inputs, as a control
// that evaluates typed text every frame would do. The parse of the same text is timed beside it.

#include <benchmark/benchmark.h>

#include "core/math/expression.h"
#include "core/register_core_types.h"

namespace {

const char *const kText = "a * 2.5 + sin(b) - clamp(a, 0, 10) * (b - 1) + [a, b][1]";
const int kExecutions = 100000;

Vector<String> input_names() {
    Vector<String> names;
    names.push_back("a");
    names.push_back("b");
    return names;
}

void execute_parsed(benchmark::State &state) {
    register_core_types();
    {
        Ref<Expression> expression(memnew(Expression));
        if (expression->parse(kText, input_names()) != OK) {
            state.SkipWithError("parse failed");
        }
        Array inputs;
        (void)inputs.push_back(3);
        (void)inputs.push_back(0.5);
        int64_t i = 0;
        for (auto _ : state) {
            inputs[0] = i++ & 15;
            Variant result = expression->execute(inputs, nullptr, false);
            benchmark::DoNotOptimize(result);
        }
        state.SetItemsProcessed(state.iterations());
    }
    unregister_core_types();
}
BENCHMARK(execute_parsed)->Name("expression/execute")->Iterations(kExecutions)->Unit(benchmark::kMicrosecond);

void parse_text(benchmark::State &state) {
    register_core_types();
    {
        Ref<Expression> expression(memnew(Expression));
        const Vector<String> names = input_names();
        for (auto _ : state) {
            const Error err = expression->parse(kText, names);
            benchmark::DoNotOptimize(err);
        }
        state.SetItemsProcessed(state.iterations());
    }
    unregister_core_types();
}
BENCHMARK(parse_text)->Name("expression/parse")->Unit(benchmark::kMicrosecond);

} // namespace
