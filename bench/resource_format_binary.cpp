// Saving and loading a binary resource of about 10 MB of mixed values (arrays, dictionaries,
// pooled arrays, sub-resources) beside encoding and decoding the same values with the binary Variant
// encoding, with the same file work on both sides. "vexel/save_10MB" pairs with "std/save_10MB"
// (encode_variant, both passes, then the bytes written to a temporary file beside the target,
// flushed to disk and renamed over it, the folder flushed too, as the engine's safe save does), and "vexel/load_10MB" with
// "std/load_10MB" (the file read whole, then decode_variant); the ratios print at the end (goal:
// 1.5 or below). Files go to a temporary folder, removed at exit, through the host file variant;
// the page cache is warm.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <string>
#include <vector>

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/marshalls.h"
#include "core/io/resource_format_binary.h"
#include "core/object/class_db.h"
#include "core/register_core_types.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"
#include "bench/common/value_records.h"

namespace {

constexpr int TARGET_BYTES = 10 * 1024 * 1024;

// One chunk of records, held by a sub-resource of the saved file.
class BenchChunk : public Resource {
    VXCLASS(BenchChunk, Resource);

public:
    Array records;

protected:
    static void _bind_methods() {
        ClassDB::bind_method("set_records", &BenchChunk::set_records);
        ClassDB::bind_method("get_records", &BenchChunk::get_records);
        ClassDB::add_property("BenchChunk", PropertyInfo(Variant::ARRAY, "records"), "set_records", "get_records");
    }

public:
    void set_records(const Array &p_records) { records = p_records; }
    Array get_records() const { return records; }
};

struct DataSet {
    Ref<BenchChunk> main; // records = one sub-resource per chunk
    Array plain;          // the same chunks as plain arrays, for the Variant encoding
    String path;
    std::string folder;     // the temporary folder of both files; empty when none was made
    std::string plain_path; // the standard side's file

    ~DataSet() {
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
};

// The standard side's safe save: a temporary file beside the target, written, flushed to disk and
// renamed over it.
bool save_bytes(const std::string &p_path, const std::vector<uint8_t> &p_bytes) {
    const std::string temporary = p_path + ".tmp";
    FILE *f = fopen(temporary.c_str(), "wb");
    if (!f) {
        return false;
    }
    const bool written = fwrite(p_bytes.data(), 1, p_bytes.size(), f) == p_bytes.size() && fflush(f) == 0 &&
                         fsync(fileno(f)) == 0;
    if (fclose(f) != 0 || !written || rename(temporary.c_str(), p_path.c_str()) != 0) {
        return false;
    }
    // The rename made durable, as the engine does.
    const int folder = open(std::filesystem::path(p_path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder == -1) {
        return false;
    }
    const bool synced = fsync(folder) == 0;
    close(folder);
    return synced;
}

bool load_bytes(const std::string &p_path, std::vector<uint8_t> &r_bytes) {
    FILE *f = fopen(p_path.c_str(), "rb");
    if (!f) {
        return false;
    }
    fseeko(f, 0, SEEK_END);
    r_bytes.resize((size_t)ftello(f));
    fseeko(f, 0, SEEK_SET);
    const bool read = fread(r_bytes.data(), 1, r_bytes.size(), f) == r_bytes.size();
    fclose(f);
    return read;
}

const DataSet &data_set() {
    static DataSet data = [] {
        register_core_types();
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);
        ClassDB::register_class<BenchChunk>();

        DataSet made;
        std::string folder = (std::filesystem::temp_directory_path() / "vexel-bench-XXXXXX").string();
        if (mkdtemp(folder.data())) {
            made.folder = folder;
            made.path = String::utf8((folder + "/data.res").c_str());
            made.plain_path = folder + "/data.bin";
        }
        made.main.instance();
        int length = 8;
        int index = 0;
        while (length < TARGET_BYTES) {
            Array chunk;
            for (int i = 0; i < 64; i++) {
                (void)chunk.push_back(make_value_record(index++));
            }
            Ref<BenchChunk> sub;
            sub.instance();
            sub->records = chunk;
            (void)made.main->records.push_back(Variant(sub.ptr()));
            (void)made.plain.push_back(chunk);
            int chunk_length = 0;
            CRASH_COND(encode_variant(chunk, nullptr, chunk_length) != OK); // set-up that cannot go on
            length += chunk_length;
        }
        return made;
    }();
    return data;
}

void save_resource(benchmark::State &state) {
    const DataSet &data = data_set();
    for (auto _ : state) {
        if (ResourceSaver::save(data.path, data.main) != OK) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)std::filesystem::file_size(data.path.utf8().get_data()));
}
BENCHMARK(save_resource)->Name("vexel/save_10MB")->Unit(benchmark::kMillisecond);

void encode_values(benchmark::State &state) {
    const Variant value = data_set().plain;
    int length = 0;
    CRASH_COND(encode_variant(value, nullptr, length) != OK); // set-up that cannot go on
    std::vector<uint8_t> buffer(length);
    for (auto _ : state) {
        int measured = 0;
        int written = 0;
        if (encode_variant(value, nullptr, measured) != OK || encode_variant(value, buffer.data(), written) != OK) {
            state.SkipWithError("encode_variant failed");
            break;
        }
        if (!save_bytes(data_set().plain_path, buffer)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.SetBytesProcessed((int64_t)state.iterations() * length);
}
BENCHMARK(encode_values)->Name("std/save_10MB")->Unit(benchmark::kMillisecond);

void load_resource(benchmark::State &state) {
    const DataSet &data = data_set();
    if (ResourceSaver::save(data.path, data.main) != OK) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        Ref<Resource> loaded = ResourceLoader::load(data.path, "", true);
        if (loaded.is_null()) {
            state.SkipWithError("load failed");
            break;
        }
        benchmark::DoNotOptimize(loaded.ptr());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)std::filesystem::file_size(data.path.utf8().get_data()));
}
BENCHMARK(load_resource)->Name("vexel/load_10MB")->Unit(benchmark::kMillisecond);

void decode_values(benchmark::State &state) {
    const Variant value = data_set().plain;
    int length = 0;
    CRASH_COND(encode_variant(value, nullptr, length) != OK); // set-up that cannot go on
    std::vector<uint8_t> buffer(length);
    CRASH_COND(encode_variant(value, buffer.data(), length) != OK); // set-up that cannot go on
    if (!save_bytes(data_set().plain_path, buffer)) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        if (!load_bytes(data_set().plain_path, buffer)) {
            state.SkipWithError("load failed");
            break;
        }
        Variant decoded;
        int used = 0;
        if (decode_variant(decoded, buffer.data(), length, &used) != OK) {
            state.SkipWithError("decode_variant failed");
            break;
        }
        benchmark::DoNotOptimize(decoded);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * length);
}
BENCHMARK(decode_values)->Name("std/load_10MB")->Unit(benchmark::kMillisecond);

} // namespace
