// Generating the shader code of a 200-node visual shader, as the deferred regeneration does after a
// change: one iteration queues the update and flushes the deferred-call queue, which walks the
// three graphs and hands the text to the shader. The fragment graph holds 50 sources (inputs,
// scalar and vector constants, scalar uniforms) and a chain of 150 nodes, a mix of the built-in
// kinds (vector and scalar operators, vector and scalar functions, expressions), each taking the
// chain's previous value and, where it has a second port, one of the sources, so the generator
// converts between port types, writes defaults, declarations and uniforms; the chain's end feeds
// the output. "per_node" reports the time of one node (the iteration's time
// over 200).

#include <benchmark/benchmark.h>

#include "bench/common/server_scene_bench_env.h"
#include "scene/resources/visual_shader.h"
#include "scene/resources/visual_shader_nodes.h"

namespace {

constexpr int INPUTS = 50;
constexpr int CHAIN = 150;
constexpr int NODES = INPUTS + CHAIN;
static_assert(NODES == 200, "the figure is per node of a 200-node shader");

ServerSceneBenchEnv &env() {
    static ServerSceneBenchEnv instance(false);
    return instance;
}

Ref<VisualShader> make_shader() {
    using VS = VisualShader;
    Ref<VisualShader> vs;
    vs.instance();
    // The sources: inputs, constants and uniforms (a uniform's declaration goes to the global code).
    const char *const input_names[] = {"time", "uv", "normal", "front_facing"};
    for (int i = 0; i < INPUTS; i++) {
        Ref<VisualShaderNode> source;
        switch (i % 5) {
            case 0:
            case 1: {
                Ref<VisualShaderNodeInput> input;
                input.instance();
                input->set_input_name(input_names[i % 4]);
                source = input;
            } break;
            case 2: {
                Ref<VisualShaderNodeScalarConstant> constant;
                constant.instance();
                constant->set_constant(0.25f * i);
                source = constant;
            } break;
            case 3: {
                Ref<VisualShaderNodeVec3Constant> constant;
                constant.instance();
                constant->set_constant(Vector3(i, 0.5f, -1.0f));
                source = constant;
            } break;
            default: {
                Ref<VisualShaderNodeScalarUniform> uniform;
                uniform.instance();
                uniform->set_uniform_name("weight");
                source = uniform; // named weight, weight2, weight3...
            } break;
        }
        vs->add_node(VS::TYPE_FRAGMENT, source, Vector2(), 2 + i);
    }
    int previous = -1;
    int fed = 0; // second ports fed so far: every input feeds one or two
    for (int k = 0; k < CHAIN; k++) {
        const int id = 2 + INPUTS + k;
        Ref<VisualShaderNode> node;
        switch (k % 5) {
            case 0: {
                Ref<VisualShaderNodeVectorOp> op;
                op.instance();
                op->set_operator(VisualShaderNodeVectorOp::OP_MUL);
                node = op;
            } break;
            case 1: {
                Ref<VisualShaderNodeVectorFunc> func;
                func.instance();
                func->set_function(VisualShaderNodeVectorFunc::FUNC_SIN);
                node = func;
            } break;
            case 2: {
                Ref<VisualShaderNodeScalarFunc> func;
                func.instance();
                func->set_function(VisualShaderNodeScalarFunc::FUNC_SIN);
                node = func;
            } break;
            case 3: {
                Ref<VisualShaderNodeScalarOp> op;
                op.instance();
                op->set_operator(VisualShaderNodeScalarOp::OP_ADD);
                node = op;
            } break;
            default: {
                Ref<VisualShaderNodeExpression> expression;
                expression.instance();
                expression->set_inputs("0,1,acc;1,0,x;");
                expression->set_outputs("0,1,result;");
                expression->set_expression("result = acc * 0.5 + vec3(x, x * 2.0, sin(x));\n"
                                           "result = clamp(result, vec3(0.0), vec3(4.0));");
                node = expression;
            } break;
        }
        vs->add_node(VS::TYPE_FRAGMENT, node, Vector2(), id);
        if (previous != -1) {
            (void)vs->connect_nodes(VS::TYPE_FRAGMENT, previous, 0, id, 0);
        }
        if (node->get_input_port_count() > 1) {
            (void)vs->connect_nodes(VS::TYPE_FRAGMENT, 2 + fed++ % INPUTS, 0, id, 1);
        }
        previous = id;
    }
    (void)vs->connect_nodes(VS::TYPE_FRAGMENT, previous, 0, VS::NODE_ID_OUTPUT, 0);
    return vs;
}

void vexel_generate_200_nodes(benchmark::State &p_state) {
    env();
    Ref<VisualShader> vs = make_shader();
    MessageQueue *queue = MessageQueue::get_singleton();
    queue->flush();
    const String code = vs->get_code();
    if (code.find("// Expression:") == -1 || code.find("// ScalarOp:") == -1 || code.find("// ScalarUniform:51") == -1 ||
        code.find("// Input:7\n") == -1 || code.find("uniform float weight10;") == -1) {
        p_state.SkipWithError("the graph did not generate every kind of node");
        return;
    }
    for (auto _ : p_state) {
        vs->_queue_update();
        queue->flush();
    }
    p_state.counters["per_node"] = benchmark::Counter(double(p_state.iterations()) * NODES,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(vexel_generate_200_nodes)->Unit(benchmark::kMicrosecond);

} // namespace
