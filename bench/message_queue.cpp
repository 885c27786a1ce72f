#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"

namespace {

constexpr int CALLS = 100000;

class BenchTarget : public Object {
    VXCLASS(BenchTarget, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("tick", &BenchTarget::tick); }

public:
    int64_t total = 0;
    void tick(int p_amount) { total += p_amount; }
};

// 100,000 deferred calls with one argument, pushed and then flushed: the records are built in place
// in the queue's buffer (8 MiB, enough for all of them), so the loop allocates nothing.
void BM_MessageQueuePushFlush(benchmark::State &state) {
    register_core_types();
    ClassDB::register_class<BenchTarget>();
    ClassDB::seal(); // as start-up leaves the class table; unregister_core_types unseals
    {
        MessageQueue queue(8192);
        BenchTarget *target = memnew(BenchTarget);
        const ObjectID id = target->get_instance_id();
        const StringName method = "tick";
        const Variant one = 1;
        const Variant *args[1] = {&one};
        for (auto _ : state) {
            for (int i = 0; i < CALLS; i++) {
                (void)queue.push_call(id, method, args, 1); // the queue is sized for the batch
            }
            queue.flush();
        }
        benchmark::DoNotOptimize(target->total);
        state.SetItemsProcessed(state.iterations() * CALLS);
        memdelete(target);
    }
    unregister_core_types();
}

// The plain form of the same work: a vector of bound calls, reserved once, run and cleared.
void BM_StdDeferredCalls(benchmark::State &state) {
    int64_t total = 0;
    std::vector<std::function<void()>> calls;
    calls.reserve(CALLS);
    for (auto _ : state) {
        for (int i = 0; i < CALLS; i++) {
            calls.emplace_back([&total]() { total += 1; });
        }
        for (std::function<void()> &call : calls) {
            call();
        }
        calls.clear();
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * CALLS);
}

} // namespace

BENCHMARK(BM_MessageQueuePushFlush)->Name("vexel/push_flush_100k_calls")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdDeferredCalls)->Name("std/push_flush_100k_calls")->Unit(benchmark::kMillisecond);
