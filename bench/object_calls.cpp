// Calls by name on Object beside the direct virtual call of the same method, signal emission
// beside a loop of direct virtual calls to as many receivers, and creation by class name beside
// memnew. Pairs are named "vexel/<case>" and "std/<case>"; the ratios print at the end of the run.
// The "map/<case>" counterparts do the same work by name with standard parts: a lookup in a
// std::unordered_map<std::string, std::function<...>> and the call (for a signal, a loop over the
// std::vector<std::function<...>> found).
// A call by name pays the class-table lookup (interned names: no text is compared, nothing is
// allocated) and the Variant conversions of its arguments and result.
//
// Every twin makes the call it names: the direct and map sides call the method through a member
// pointer read from a volatile, so the compiler can neither devirtualise it speculatively nor fold
// the body into the loop (which it did through a plain opaque object pointer: the loop became
// `total += constant`). Checked in the disassembly (objdump -d --no-show-raw-insn -C on
// vexel_bench_object_calls, GCC 12 -O2): each BM_DirectCall and BM_DirectReceivers loop holds one
// indirect `call *%reg` per method call, and each map lambda one, beside the std::function call.

#include <benchmark/benchmark.h>

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/object.h"
#include "core/register_core_types.h"

namespace {

class BenchTarget : public Object {
    VXCLASS(BenchTarget, Object);

public:
    int64_t total = 0;

    virtual int64_t none() { return ++total; }
    virtual int64_t two(int64_t p_a, int64_t p_b) { return total += p_a + p_b; }
    virtual int64_t five(int64_t p_a, int64_t p_b, int64_t p_c, int64_t p_d, int64_t p_e) {
        return total += p_a + p_b + p_c + p_d + p_e;
    }
    virtual void receive(int64_t p_value) { total += p_value; }

protected:
    static void _bind_methods() {
        ClassDB::bind_method("none", &BenchTarget::none);
        ClassDB::bind_method("two", &BenchTarget::two);
        ClassDB::bind_method("five", &BenchTarget::five);
        ClassDB::bind_method("receive", &BenchTarget::receive);
        ClassDB::add_signal("BenchTarget", MethodInfo("ping"));
    }
};

// The core stays up for the whole program: classes register once, and the table is sealed as
// start-up leaves it.
struct CoreScope {
    CoreScope() {
        register_core_types();
        ClassDB::register_class<BenchTarget>();
        ClassDB::seal();
    }
    ~CoreScope() { unregister_core_types(); }
};

CoreScope &core() {
    static CoreScope scope;
    return scope;
}

// Through a pointer the compiler cannot see through, so the virtual call stays a real one.
BenchTarget *opaque(BenchTarget *p_target) {
    benchmark::DoNotOptimize(p_target);
    return p_target;
}

// The methods as the twins call them: read from volatiles, so every call is a real indirect one.
int64_t (BenchTarget::*volatile none_method)() = &BenchTarget::none;
int64_t (BenchTarget::*volatile two_method)(int64_t, int64_t) = &BenchTarget::two;
int64_t (BenchTarget::*volatile five_method)(int64_t, int64_t, int64_t, int64_t, int64_t) = &BenchTarget::five;
void (BenchTarget::*volatile receive_method)(int64_t) = &BenchTarget::receive;

template <int ARGUMENTS> void BM_CallByName(benchmark::State &state) {
    core();
    BenchTarget *target = memnew(BenchTarget);
    const StringName names[] = {"none", "", "two", "", "", "five"};
    const StringName method = names[ARGUMENTS];
    const Variant values[5] = {1, 2, 3, 4, 5};
    const Variant *args[5] = {&values[0], &values[1], &values[2], &values[3], &values[4]};
    for (auto _ : state) {
        Variant::CallError error;
        Variant result = target->call(method, args, ARGUMENTS, error);
        benchmark::DoNotOptimize(result);
    }
    memdelete(target);
}

template <int ARGUMENTS> void BM_DirectCall(benchmark::State &state) {
    core();
    BenchTarget *target = memnew(BenchTarget);
    BenchTarget *callee = opaque(target);
    int64_t a = 1, b = 2, c = 3, d = 4, e = 5;
    const auto none = none_method;
    const auto two = two_method;
    const auto five = five_method;
    for (auto _ : state) {
        benchmark::DoNotOptimize(a);
        int64_t result = 0;
        if constexpr (ARGUMENTS == 0) {
            result = (callee->*none)();
        } else if constexpr (ARGUMENTS == 2) {
            result = (callee->*two)(a, b);
        } else {
            result = (callee->*five)(a, b, c, d, e);
        }
        benchmark::DoNotOptimize(result);
    }
    memdelete(target);
}

// The standard form of a call by name: the method found by its text, called through a
// std::function; the name is built once, as a StringName is.
template <int ARGUMENTS> void BM_MapCall(benchmark::State &state) {
    core();
    BenchTarget *target = opaque(memnew(BenchTarget));
    using Call = std::function<int64_t(const int64_t *)>;
    std::unordered_map<std::string, Call> methods;
    const auto none = none_method;
    const auto two = two_method;
    const auto five = five_method;
    const auto receive = receive_method;
    methods["none"] = [target, none](const int64_t *) { return (target->*none)(); };
    methods["two"] = [target, two](const int64_t *p_args) { return (target->*two)(p_args[0], p_args[1]); };
    methods["five"] = [target, five](const int64_t *p_args) {
        return (target->*five)(p_args[0], p_args[1], p_args[2], p_args[3], p_args[4]);
    };
    methods["receive"] = [target, receive](const int64_t *p_args) {
        (target->*receive)(p_args[0]);
        return int64_t(0);
    };
    const std::string names[] = {"none", "", "two", "", "", "five"};
    const std::string method = names[ARGUMENTS];
    int64_t values[5] = {1, 2, 3, 4, 5};
    for (auto _ : state) {
        benchmark::DoNotOptimize(values);
        int64_t result = 0;
        auto found = methods.find(method);
        if (found != methods.end()) {
            result = found->second(values);
        }
        benchmark::DoNotOptimize(result);
    }
    memdelete(target);
}

void BM_EmitSignal(benchmark::State &state) {
    core();
    const int receivers = (int)state.range(0);
    BenchTarget *source = memnew(BenchTarget);
    std::vector<BenchTarget *> targets;
    for (int i = 0; i < receivers; i++) {
        targets.push_back(memnew(BenchTarget));
        (void)source->connect("ping", targets.back(), "receive");
    }
    const StringName signal = "ping";
    const Variant value = 1;
    const Variant *args[1] = {&value};
    for (auto _ : state) {
        Error err = source->emit_signal(signal, args, 1);
        benchmark::DoNotOptimize(err);
    }
    memdelete(source);
    for (BenchTarget *target : targets) {
        memdelete(target);
    }
}

void BM_DirectReceivers(benchmark::State &state) {
    core();
    const int receivers = (int)state.range(0);
    std::vector<BenchTarget *> targets;
    for (int i = 0; i < receivers; i++) {
        targets.push_back(opaque(memnew(BenchTarget)));
    }
    int64_t value = 1;
    const auto receive = receive_method;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        for (BenchTarget *target : targets) {
            (target->*receive)(value);
        }
        benchmark::ClobberMemory();
    }
    for (BenchTarget *target : targets) {
        memdelete(target);
    }
}

// The standard form of an emission: the receivers found by the signal's text, each called through
// a std::function.
void BM_MapReceivers(benchmark::State &state) {
    core();
    const int receivers = (int)state.range(0);
    std::vector<BenchTarget *> targets;
    std::unordered_map<std::string, std::vector<std::function<void(int64_t)>>> signals;
    signals["other"];
    for (int i = 0; i < receivers; i++) {
        BenchTarget *target = opaque(memnew(BenchTarget));
        targets.push_back(target);
        const auto receive = receive_method;
        signals["ping"].push_back([target, receive](int64_t p_value) { (target->*receive)(p_value); });
    }
    const std::string signal = "ping";
    int64_t value = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(value);
        auto found = signals.find(signal);
        if (found != signals.end()) {
            for (const std::function<void(int64_t)> &receiver : found->second) {
                receiver(value);
            }
        }
        benchmark::ClobberMemory();
    }
    for (BenchTarget *target : targets) {
        memdelete(target);
    }
}

void BM_InstanceByName(benchmark::State &state) {
    core();
    const StringName name = "BenchTarget";
    for (auto _ : state) {
        Object *object = ClassDB::instance(name);
        benchmark::DoNotOptimize(object);
        memdelete(object);
    }
}

void BM_Memnew(benchmark::State &state) {
    core();
    for (auto _ : state) {
        Object *object = memnew(BenchTarget);
        benchmark::DoNotOptimize(object);
        memdelete(object);
    }
}

} // namespace

BENCHMARK_TEMPLATE(BM_CallByName, 0)->Name("vexel/call_0_arguments");
BENCHMARK_TEMPLATE(BM_DirectCall, 0)->Name("std/call_0_arguments");
BENCHMARK_TEMPLATE(BM_MapCall, 0)->Name("map/call_0_arguments");
BENCHMARK_TEMPLATE(BM_CallByName, 2)->Name("vexel/call_2_arguments");
BENCHMARK_TEMPLATE(BM_DirectCall, 2)->Name("std/call_2_arguments");
BENCHMARK_TEMPLATE(BM_MapCall, 2)->Name("map/call_2_arguments");
BENCHMARK_TEMPLATE(BM_CallByName, 5)->Name("vexel/call_5_arguments");
BENCHMARK_TEMPLATE(BM_DirectCall, 5)->Name("std/call_5_arguments");
BENCHMARK_TEMPLATE(BM_MapCall, 5)->Name("map/call_5_arguments");
BENCHMARK(BM_EmitSignal)->Arg(1)->Name("vexel/emit_1_connection");
BENCHMARK(BM_DirectReceivers)->Arg(1)->Name("std/emit_1_connection");
BENCHMARK(BM_MapReceivers)->Arg(1)->Name("map/emit_1_connection");
BENCHMARK(BM_EmitSignal)->Arg(10)->Name("vexel/emit_10_connections");
BENCHMARK(BM_DirectReceivers)->Arg(10)->Name("std/emit_10_connections");
BENCHMARK(BM_MapReceivers)->Arg(10)->Name("map/emit_10_connections");
BENCHMARK(BM_InstanceByName)->Name("vexel/instance_by_name");
BENCHMARK(BM_Memnew)->Name("std/instance_by_name");
