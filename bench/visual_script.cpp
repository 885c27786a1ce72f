// Visual scripting: one million additions in a loop, as a visual-script graph run by the graph
// interpreter beside the same loop in VXScript run by its virtual machine, in this process, with
// the same clock (Google Benchmark's real time per call of run()).
//
// Both sides compute the same value the same way: a local sum set to 0, then for every i of
// 0..999999 the sum becomes sum + i, and the sum is returned (499999500000). The graph is
//
//     entry -> set local "sum" (0) -> iterator over 1000000 --each--> set local "sum" (sum + i)
//                                                           --exit--> return local "sum"
//
// and the script is `var s = 0` / `for i in range(1000000): s += i` / `return s`. Building the
// graph and its instance, and compiling the script, lie outside the timing; each side makes one
// untimed warm run whose result is checked first, so no side is timed doing less work.
//
// A second pair times an expression node: the same loop whose body stores `a * b + c` (inputs 3,
// 4 and 5 on the node's unconnected ports) into a local, beside the VXScript loop
// `r = a * b + c` over locals holding the same values; both return 17.
//
// The ratio table (bench/common/ratio_main.cpp) prints the visual script's time over VXScript's:
// above 1.0 the graph is slower.

#include <benchmark/benchmark.h>

#include "core/config/project_settings.h"
#include "core/register_core_types.h"
#include "modules/visual_script/register_types.h"
#include "modules/visual_script/visual_script.h"
#include "modules/visual_script/visual_script_expression.h"
#include "modules/visual_script/visual_script_flow_control.h"
#include "modules/visual_script/visual_script_nodes.h"
#include "modules/vxscript/register_types.h"
#include "modules/vxscript/vxscript.h"

namespace {

constexpr int64_t loop_count = 1000000;
constexpr int64_t loop_result = loop_count * (loop_count - 1) / 2;

// Each side runs a fixed number of timed calls per repetition; the table uses the median.
constexpr int runs_per_repetition = 5;
constexpr int repetitions = 3;

// Core, settings and both script modules, as a project has them.
class ScriptFixture {
    ProjectSettings *settings = nullptr;

public:
    ScriptFixture() {
        register_core_types();
        settings = memnew(ProjectSettings);
        register_vxscript_types();
        VXScriptLanguage::get_singleton()->init();
        register_visual_script_types();
    }
    ~ScriptFixture() {
        unregister_visual_script_types();
        VXScriptLanguage::get_singleton()->finish();
        unregister_vxscript_types();
        memdelete(settings);
        unregister_core_types();
    }
};

template <class T> Ref<T> add_node(const Ref<VisualScript> &p_script, int p_id) {
    Ref<T> node;
    node.instance();
    p_script->add_node("run", p_id, node);
    return node;
}

Ref<VisualScript> make_sum_graph() {
    Ref<VisualScript> script;
    script.instance();
    script->add_function("run");
    add_node<VisualScriptFunction>(script, 1);

    Ref<VisualScriptLocalVarSet> init = add_node<VisualScriptLocalVarSet>(script, 2);
    init->set_var_name("sum");
    init->set_default_input_value(0, int64_t(0));

    Ref<VisualScriptIterator> loop = add_node<VisualScriptIterator>(script, 3);
    loop->set_default_input_value(0, loop_count);

    Ref<VisualScriptLocalVar> sum = add_node<VisualScriptLocalVar>(script, 4);
    sum->set_var_name("sum");
    add_node<VisualScriptOperator>(script, 5); // addition is the operator node's default
    Ref<VisualScriptLocalVarSet> store = add_node<VisualScriptLocalVarSet>(script, 6);
    store->set_var_name("sum");

    Ref<VisualScriptLocalVar> result = add_node<VisualScriptLocalVar>(script, 7);
    result->set_var_name("sum");
    Ref<VisualScriptReturn> ret = add_node<VisualScriptReturn>(script, 8);
    ret->set_enable_return_value(true);

    script->sequence_connect("run", 1, 0, 2);
    script->sequence_connect("run", 2, 0, 3);
    script->sequence_connect("run", 3, 0, 6); // each
    script->sequence_connect("run", 3, 1, 8); // exit
    script->data_connect("run", 4, 0, 5, 0);  // sum ...
    script->data_connect("run", 3, 0, 5, 1);  // ... + i
    script->data_connect("run", 5, 0, 6, 0);
    script->data_connect("run", 7, 0, 8, 0);
    return script;
}

Ref<VisualScript> make_expression_graph() {
    Ref<VisualScript> script;
    script.instance();
    script->add_function("run");
    add_node<VisualScriptFunction>(script, 1);

    Ref<VisualScriptIterator> loop = add_node<VisualScriptIterator>(script, 3);
    loop->set_default_input_value(0, loop_count);

    Ref<VisualScriptExpression> expression = add_node<VisualScriptExpression>(script, 5);
    expression->set("input_count", 3);
    expression->set("expression", "a * b + c");
    expression->set_default_input_value(0, int64_t(3));
    expression->set_default_input_value(1, int64_t(4));
    expression->set_default_input_value(2, int64_t(5));
    Ref<VisualScriptLocalVarSet> store = add_node<VisualScriptLocalVarSet>(script, 6);
    store->set_var_name("r");

    Ref<VisualScriptLocalVar> result = add_node<VisualScriptLocalVar>(script, 7);
    result->set_var_name("r");
    Ref<VisualScriptReturn> ret = add_node<VisualScriptReturn>(script, 8);
    ret->set_enable_return_value(true);

    script->sequence_connect("run", 1, 0, 3);
    script->sequence_connect("run", 3, 0, 6); // each
    script->sequence_connect("run", 3, 1, 8); // exit
    script->data_connect("run", 5, 0, 6, 0);
    script->data_connect("run", 7, 0, 8, 0);
    return script;
}

// Runs the graph's "run" on a fresh instance, checked once untimed, then timed.
void time_graph(benchmark::State &state, const Ref<VisualScript> &p_script, int64_t p_expected) {
    Object *owner = memnew(Object);
    {
        VisualScriptInstance instance;
        instance.create(p_script, owner);
        Variant::CallError ce;
        const Variant warm = instance.call("run", nullptr, 0, ce);
        if (ce.error != Variant::CallError::CALL_OK || warm.get_type() != Variant::INT ||
            int64_t(warm) != p_expected) {
            state.SkipWithError("the visual script gives a wrong result");
        } else {
            for (auto _ : state) {
                benchmark::DoNotOptimize(instance.call("run", nullptr, 0, ce));
            }
        }
    }
    memdelete(owner);
}

// Compiles the static "run" of p_source, checks it once untimed, then times it.
void time_vxscript(benchmark::State &state, const char *p_source, int64_t p_expected) {
    Ref<VXScript> script;
    script.instance();
    script->set_source_code(p_source);
    if (script->reload() != OK) {
        state.SkipWithError("the VXScript program does not compile");
        return;
    }
    Variant::CallError ce;
    const Variant warm = script->call("run", nullptr, 0, ce);
    if (warm.get_type() != Variant::INT || int64_t(warm) != p_expected) {
        state.SkipWithError("the VXScript program gives a wrong result");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(script->call("run", nullptr, 0, ce));
    }
}

void visual_script_sum(benchmark::State &state) {
    ScriptFixture fixture;
    time_graph(state, make_sum_graph(), loop_result);
}

void vxscript_sum(benchmark::State &state) {
    ScriptFixture fixture;
    time_vxscript(state,
                  "extends Reference\n\nstatic func run():\n    var s = 0\n"
                  "    for i in range(1000000):\n        s += i\n    return s\n",
                  loop_result);
}

void visual_script_expression(benchmark::State &state) {
    ScriptFixture fixture;
    time_graph(state, make_expression_graph(), 17);
}

void vxscript_expression(benchmark::State &state) {
    ScriptFixture fixture;
    time_vxscript(state,
                  "extends Reference\n\nstatic func run():\n    var a = 3\n    var b = 4\n    var c = 5\n"
                  "    var r = 0\n    for i in range(1000000):\n        r = a * b + c\n    return r\n",
                  17);
}

} // namespace

BENCHMARK(visual_script_sum)
        ->Name("vexel/add_loop_1m")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(runs_per_repetition)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
BENCHMARK(vxscript_sum)
        ->Name("vxscript/add_loop_1m")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(runs_per_repetition)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
BENCHMARK(visual_script_expression)
        ->Name("vexel/expression_loop_1m")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(runs_per_repetition)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
BENCHMARK(vxscript_expression)
        ->Name("vxscript/expression_loop_1m")
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(runs_per_repetition)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
