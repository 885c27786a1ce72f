// Deferred calls: the engine's message queue (a push by instance id, method name and Variant
// arguments under the queue's lock; a flush that finds each object by id and calls its method by
// name) beside two standard forms. "map/<case>" does the same work with standard parts: each push
// takes a std::mutex (the queue is shared by threads) and appends a record of id, method name and
// argument; the flush finds the object in a std::unordered_map by id and the method in a
// std::unordered_map<std::string, std::function<...>> by name, then calls it. "std/<case>" is the
// plain form, different work: a vector of closures bound at push time, no lock, no lookups.

#include <benchmark/benchmark.h>

#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>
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
    state.SetLabel("different work: closures bound at push, no lock, no lookups");
}

// The same work by name with standard parts: see the header comment.
void BM_MapDeferredCalls(benchmark::State &state) {
    struct Receiver {
        int64_t total = 0;
    };
    struct Record {
        uint64_t id;
        std::string method;
        int64_t argument;
    };
    Receiver receiver;
    std::unordered_map<uint64_t, Receiver *> objects;
    objects[1] = &receiver;
    std::unordered_map<std::string, std::function<void(Receiver *, int64_t)>> methods;
    methods["other"] = [](Receiver *, int64_t) {};
    methods["tick"] = [](Receiver *p_receiver, int64_t p_amount) { p_receiver->total += p_amount; };
    std::mutex lock;
    std::vector<Record> records;
    records.reserve(CALLS);
    const std::string method = "tick";
    int64_t one = 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(one);
        for (int i = 0; i < CALLS; i++) {
            std::lock_guard<std::mutex> guard(lock);
            records.push_back(Record{1, method, one});
        }
        for (const Record &record : records) {
            auto object = objects.find(record.id);
            if (object == objects.end()) {
                continue;
            }
            auto found = methods.find(record.method);
            if (found != methods.end()) {
                found->second(object->second, record.argument);
            }
        }
        records.clear();
    }
    benchmark::DoNotOptimize(receiver.total);
    state.SetItemsProcessed(state.iterations() * CALLS);
}

} // namespace

BENCHMARK(BM_MessageQueuePushFlush)->Name("vexel/push_flush_100k_calls")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdDeferredCalls)->Name("std/push_flush_100k_calls")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapDeferredCalls)->Name("map/push_flush_100k_calls")->Unit(benchmark::kMillisecond);
