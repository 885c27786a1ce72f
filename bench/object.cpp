// The cost of an Object's life and of finding one by id.
//
// "vexel/create_free/<n>": n objects made with memnew (each registered in the object database under
// a new id, its class name cached, NOTIFICATION_POSTINITIALIZE sent), then all freed with memdelete,
// as a search that returns n match objects and a caller that drops them do. "std/create_free/<n>" is
// different work: plain heap blocks of the same size made and freed the same way, the part of the
// cost that is only the allocation. "vexel/reference_create_free/<n>" does the same with
// reference-counted objects held and released by Ref.
//
// "vexel/lookup/<n>": ObjectDB::get_instance of each of n live objects by id, under the database's
// read lock. "map/lookup/<n>" is the same work with standard parts: a std::unordered_map from id
// to object read under a std::shared_mutex.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "core/object/reference.h"
#include "core/register_core_types.h"

namespace {

// Core types, as a project has them; set up once for the whole program.
struct Setup {
    Setup() { register_core_types(); }
    ~Setup() { unregister_core_types(); }
};

// Made at first use, so it goes before the engine's own statics at exit.
void setup() {
    static Setup once;
}

void vexel_create_free(benchmark::State &state) {
    setup();
    const int count = int(state.range(0));
    std::vector<Object *> objects(size_t(count), nullptr);
    for (auto _ : state) {
        for (int i = 0; i < count; i++) {
            objects[size_t(i)] = memnew(Object);
        }
        for (int i = 0; i < count; i++) {
            memdelete(objects[size_t(i)]);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

// Plain heap blocks the size of a T: the counterpart of making and freeing T objects.
template <class T> void std_create_free(benchmark::State &state) {
    const int count = int(state.range(0));
    std::vector<void *> blocks(size_t(count), nullptr);
    for (auto _ : state) {
        for (int i = 0; i < count; i++) {
            blocks[size_t(i)] = std::malloc(sizeof(T));
            benchmark::DoNotOptimize(blocks[size_t(i)]);
        }
        for (int i = 0; i < count; i++) {
            std::free(blocks[size_t(i)]);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.SetLabel("different work: plain blocks of the same size, nothing registered");
}

void vexel_reference_create_free(benchmark::State &state) {
    setup();
    const int count = int(state.range(0));
    std::vector<Ref<Reference>> held(static_cast<size_t>(count));
    for (auto _ : state) {
        for (int i = 0; i < count; i++) {
            held[size_t(i)].instance();
        }
        for (int i = 0; i < count; i++) {
            held[size_t(i)].unref();
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void vexel_lookup(benchmark::State &state) {
    setup();
    const int count = int(state.range(0));
    std::vector<Object *> objects;
    std::vector<ObjectID> ids;
    for (int i = 0; i < count; i++) {
        objects.push_back(memnew(Object));
        ids.push_back(objects.back()->get_instance_id());
    }
    for (auto _ : state) {
        for (ObjectID id : ids) {
            benchmark::DoNotOptimize(ObjectDB::get_instance(id));
        }
    }
    for (Object *object : objects) {
        memdelete(object);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void map_lookup(benchmark::State &state) {
    setup();
    const int count = int(state.range(0));
    std::vector<Object *> objects;
    std::vector<ObjectID> ids;
    std::unordered_map<ObjectID, Object *> table;
    std::shared_mutex lock;
    for (int i = 0; i < count; i++) {
        objects.push_back(memnew(Object));
        ids.push_back(objects.back()->get_instance_id());
        table[ids.back()] = objects.back();
    }
    for (auto _ : state) {
        for (ObjectID id : ids) {
            std::shared_lock<std::shared_mutex> read(lock);
            auto found = table.find(id);
            benchmark::DoNotOptimize(found == table.end() ? nullptr : found->second);
        }
    }
    for (Object *object : objects) {
        memdelete(object);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(vexel_create_free)->Name("vexel/create_free")->Arg(1)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(std_create_free, Object)->Name("std/create_free")->Arg(1)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(vexel_reference_create_free)
        ->Name("vexel/reference_create_free")
        ->Arg(5000)
        ->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(std_create_free, Reference)->Name("std/reference_create_free")->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(vexel_lookup)->Name("vexel/lookup")->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(map_lookup)->Name("map/lookup")->Arg(5000)->Unit(benchmark::kMicrosecond);
