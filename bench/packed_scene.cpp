// Text scenes of 10,000 nodes with properties, sub-resources and connections: loading, instancing,
// packing and saving, in bytes of text per second. "std/scene_text" parses the same text with the
// Variant text parser alone (tags and key = value lines, no resources, no scene), the floor the
// loader stands on; both keep what they read until the pass ends and free it outside the timing,
// so the pair compares reading, not freeing. "per_node" is the cost of one node in one pass.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/config/project_settings.h"
#include "core/io/resource_saver.h"
#include "core/object/message_queue.h"
#include "core/register_core_types.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "scene/register_scene_types.h"
#include "scene/resources/resource_format_text.h"

namespace {

constexpr int NODES = 10000;
constexpr int SUB_RESOURCES = 100;
constexpr int CONNECTIONS = 1000;

// Core, settings, the queue, the scene classes and host files; one text scene on disk.
class TextSceneFixture {
public:
    String path;
    String copy_path;
    String text;

    TextSceneFixture() {
        register_core_types();
        memnew(ProjectSettings);
        memnew(MessageQueue);
        register_scene_types();
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

        const std::string base = "/tmp/vexel_bench_packed_scene_" + std::to_string(getpid());
        path = String((base + ".tscn").c_str());
        copy_path = String((base + "_copy.tscn").c_str());

        text = "[vx_scene load_steps=" + itos(SUB_RESOURCES + 1) + " format=2]\n\n";
        for (int i = 1; i <= SUB_RESOURCES; i++) {
            text +=
                "[sub_resource type=\"Resource\" id=" + itos(i) + "]\nresource_name = \"shared " + itos(i) + "\"\n\n";
        }
        text += "[node name=\"Root\" type=\"Node\"]\n";
        // Four levels: every node is a child of the previous node of the level above.
        for (int i = 1; i < NODES; i++) {
            const int level = i % 4;
            String parent = ".";
            for (int l = 0; l < level; l++) {
                parent = l == 0 ? String("N" + itos(i - level)) : parent + "/N" + itos(i - level + l);
            }
            text += "\n[node name=\"N" + itos(i) + "\" type=\"Timer\" parent=\"" + parent + "\" groups=[\"g\"]]\n";
            text += "wait_time = " + rtos(1.0 + i * 0.001) + "\n";
            text += "one_shot = true\n";
            text += "editor_description = \"node number " + itos(i) + "\"\n";
            text += "__meta__ = { \"res\": SubResource( " + itos(1 + i % SUB_RESOURCES) + " ), \"n\": [ " + itos(i) +
                    ", Vector2( 1, 2 ) ] }\n";
        }
        text += "\n";
        for (int i = 0; i < CONNECTIONS; i++) {
            const int from = 1 + (i * 7) % (NODES - 1);
            if (from % 4 != 1) {
                continue; // only the first level, whose paths are plain names
            }
            text += "[connection signal=\"timeout\" from=\"N" + itos(from) + "\" to=\".\" method=\"queue_free\"]\n";
        }
        FileAccessRef f = FileAccess::open(path, FileAccess::WRITE);
        f->store_string(text);
    }
    ~TextSceneFixture() {
        remove(path.utf8().get_data());
        remove(copy_path.utf8().get_data());
    }

    Ref<PackedScene> load() const { return Ref<PackedScene>(ResourceFormatLoaderText::singleton->load(path, path)); }
};

TextSceneFixture &fixture() {
    static TextSceneFixture instance;
    return instance;
}

void per_node(benchmark::State &state) {
    state.counters["per_node"] =
        benchmark::Counter(NODES, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reads "id )" of a reference and gives nothing: the parser's own work without a loader's.
Error skip_reference(void *, VariantParser::Stream *p_stream, Ref<Resource> &r_res, int &r_line, String &r_err) {
    VariantParser::Token token;
    (void)VariantParser::get_token(p_stream, token, r_line, r_err);
    (void)VariantParser::get_token(p_stream, token, r_line, r_err);
    r_res = Ref<Resource>();
    return token.type == VariantParser::TK_PAREN_CLOSE ? OK : ERR_PARSE_ERROR;
}

void BM_ParseSceneTextAlone(benchmark::State &state) {
    TextSceneFixture &fx = fixture();
    VariantParser::ResourceParser references;
    references.ext_resource_func = skip_reference;
    references.sub_resource_func = skip_reference;
    int64_t values = 0;
    std::vector<Variant> kept;
    for (auto _ : state) {
        VariantParser::StreamString stream(fx.text);
        int line = 1;
        String err;
        VariantParser::Tag tag;
        String assign;
        Variant value;
        while (VariantParser::parse_tag_assign_eof(&stream, line, err, tag, assign, value, &references, false) == OK) {
            kept.push_back(value);
            values++;
        }
        // Kept until the pass ends and freed untimed, as the loader's scene is.
        state.PauseTiming();
        kept.clear();
        state.ResumeTiming();
    }
    // Every node, sub-resource and connection line was read: the text is all parsed.
    if (values / int64_t(state.iterations()) < NODES * 5) {
        state.SkipWithError("the text did not parse to its end");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fx.text.length());
    state.SetLabel("different work: the text parser alone, on text in memory (the loader's floor)");
}

void BM_LoadSceneText(benchmark::State &state) {
    TextSceneFixture &fx = fixture();
    for (auto _ : state) {
        Ref<PackedScene> scene = fx.load();
        benchmark::DoNotOptimize(scene.ptr());
        state.PauseTiming();
        scene.unref();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fx.text.length());
}

void BM_InstanceScene(benchmark::State &state) {
    Ref<PackedScene> scene = fixture().load();
    for (auto _ : state) {
        Node *root = scene->instance();
        state.PauseTiming();
        memdelete(root);
        state.ResumeTiming();
    }
    per_node(state);
}

void BM_PackScene(benchmark::State &state) {
    Ref<PackedScene> scene = fixture().load();
    Node *root = scene->instance();
    Ref<PackedScene> packed;
    packed.instance();
    for (auto _ : state) {
        benchmark::DoNotOptimize(packed->pack(root));
    }
    memdelete(root);
    per_node(state);
}

void BM_SaveSceneText(benchmark::State &state) {
    TextSceneFixture &fx = fixture();
    Ref<PackedScene> scene = fx.load();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ResourceSaver::save(fx.copy_path, scene));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * fx.text.length());
}

} // namespace

BENCHMARK(BM_ParseSceneTextAlone)->Name("std/scene_text")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadSceneText)->Name("vexel/scene_text")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstanceScene)->Name("vexel/instance_10000_nodes")->Iterations(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackScene)->Name("vexel/pack_10000_nodes")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSceneText)->Name("vexel/save_scene_text")->Unit(benchmark::kMillisecond);
