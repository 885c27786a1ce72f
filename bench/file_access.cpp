// Reading one 64 MB file through FileAccess: a host file, the same bytes packed in a ".pck", and
// a compressed file, beside fread of the host file. Every read goes in 64 KiB chunks from the
// start to the end; the page cache is warm after the first pass. Every "vexel/<case>" has a
// "std/<case>" twin doing the same work without the engine: fread of the host file, fread of the
// pack's data range (from its offset in the .pck), and for the compressed file its blocks read with
// fread and decoded by Zstandard directly, one reused context. The ratios print at the end of the
// run, bytes per second in each row.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <zstd.h>

#include "core/io/compression.h"
#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_pack.h"
#include "drivers/unix/dir_access_unix.h"
#include "drivers/unix/file_access_unix.h"

namespace {

constexpr uint64_t kFileSize = 64ull * 1024 * 1024;
constexpr size_t kChunk = 64 * 1024;
const char *const kPackedPath = "res://bench/big.bin";

void put_32(std::vector<uint8_t> &r_out, uint32_t p_value) {
    for (int i = 0; i < 4; i++) {
        r_out.push_back((uint8_t)(p_value >> (8 * i)));
    }
}

void put_64(std::vector<uint8_t> &r_out, uint64_t p_value) {
    for (int i = 0; i < 8; i++) {
        r_out.push_back((uint8_t)(p_value >> (8 * i)));
    }
}

bool write_host(const std::string &p_path, const std::vector<uint8_t> &p_head, const std::vector<uint8_t> &p_body) {
    FILE *f = fopen(p_path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = fwrite(p_head.data(), 1, p_head.size(), f) == p_head.size();
    ok = ok && fwrite(p_body.data(), 1, p_body.size(), f) == p_body.size();
    return fclose(f) == 0 && ok;
}

// The three files in a fresh folder, the host variant registered and the pack mounted; all of it
// undone when the program ends.
class Fixture {
public:
    std::string root;
    std::string plain_path;
    std::string pack_path;
    std::string compressed_path;
    uint64_t pack_data_at = 0; // where the packed file's bytes start in the .pck
    bool ready = false;

    Fixture() {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        std::string pattern = ((ec ? std::filesystem::path("/tmp") : base) / "vexel-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            return;
        }
        root = pattern;
        plain_path = root + "/big.bin";
        pack_path = root + "/big.pck";
        compressed_path = root + "/big.xcmp";

        for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
            saved[i] = FileAccess::get_create_func((FileAccess::AccessType)i);
        }
        for (int i = 0; i < DirAccess::ACCESS_MAX; i++) {
            saved_dirs[i] = DirAccess::get_create_func((DirAccess::AccessType)i);
        }
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_USERDATA);
        FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_FILESYSTEM);
        // The compressed file is saved through a temporary renamed over the target.
        DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_FILESYSTEM);

        // Semi-compressible content, so the compressed file does real decoding work.
        std::vector<uint8_t> data(kFileSize);
        std::mt19937 rng(99);
        for (uint64_t i = 0; i < kFileSize; i += 4) {
            const uint32_t r = rng();
            const bool noise = (r & 7) == 0;
            for (int k = 0; k < 4; k++) {
                data[i + k] = noise ? (uint8_t)(r >> (8 * k)) : (uint8_t)('a' + (i / 4 + k) % 23);
            }
        }
        if (!write_host(plain_path, {}, data)) {
            return;
        }

        // Header, one directory entry, then the data (offsets count from the start of the pack).
        std::vector<uint8_t> head;
        put_32(head, PACK_HEADER_MAGIC);
        put_32(head, PACK_FORMAT_VERSION);
        put_32(head, 3);
        put_32(head, 5);
        put_32(head, 0);
        for (int i = 0; i < 16; i++) {
            put_32(head, 0);
        }
        put_32(head, 1);
        const std::string name = kPackedPath;
        const uint64_t data_at = head.size() + 4 + name.size() + 8 + 8 + 16;
        pack_data_at = data_at;
        put_32(head, (uint32_t)name.size());
        head.insert(head.end(), name.begin(), name.end());
        put_64(head, data_at);
        put_64(head, kFileSize);
        head.insert(head.end(), 16, 0);
        if (!write_host(pack_path, head, data)) {
            return;
        }
        packs = memnew(PackedData);
        packs->add_pack_source(memnew(PackedSourcePCK));
        if (!packs->add_pack(pack_path.c_str(), true, 0)) {
            return;
        }

        FileAccessCompressed writer;
        writer.configure("XCMP", Compression::MODE_ZSTD);
        if (writer.reopen(compressed_path.c_str(), FileAccess::WRITE) != OK) {
            return;
        }
        writer.store_buffer(data.data(), data.size());
        writer.close();
        if (writer.get_error() != OK) {
            return;
        }
        ready = true;
    }

    ~Fixture() {
        if (packs) {
            memdelete(packs);
        }
        if (!root.empty()) {
            for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
                FileAccess::set_create_func((FileAccess::AccessType)i, saved[i]);
            }
            for (int i = 0; i < DirAccess::ACCESS_MAX; i++) {
                DirAccess::set_create_func((DirAccess::AccessType)i, saved_dirs[i]);
            }
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
    }

    Fixture(const Fixture &) = delete;
    Fixture &operator=(const Fixture &) = delete;

private:
    PackedData *packs = nullptr;
    FileAccess::CreateFunc saved[FileAccess::ACCESS_MAX] = {};
    DirAccess::CreateFunc saved_dirs[DirAccess::ACCESS_MAX] = {};
};

Fixture &fixture() {
    static Fixture f;
    return f;
}

// Reads the whole handle in chunks; the byte count read.
uint64_t drain(FileAccess *p_file, std::vector<uint8_t> &r_chunk) {
    uint64_t total = 0;
    while (true) {
        const uint64_t got = p_file->get_buffer(r_chunk.data(), kChunk);
        total += got;
        if (got < kChunk) {
            break;
        }
    }
    return total;
}

void read_through(benchmark::State &state, FileAccessRef (*p_open)()) {
    if (!fixture().ready) {
        state.SkipWithError("could not prepare the files");
        return;
    }
    std::vector<uint8_t> chunk(kChunk);
    uint64_t total = 0;
    for (auto _ : state) {
        FileAccessRef f = p_open();
        if (!f) {
            state.SkipWithError("open failed");
            return;
        }
        total = drain(f, chunk);
        f.reset();
        benchmark::DoNotOptimize(chunk.data());
    }
    if (total != kFileSize) {
        state.SkipWithError("short read");
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileSize));
}

void vexel_read_plain(benchmark::State &state) {
    read_through(state, [] { return FileAccess::open(fixture().plain_path.c_str(), FileAccess::READ); });
}
BENCHMARK(vexel_read_plain)->Name("vexel/read_plain")->Unit(benchmark::kMillisecond);

void vexel_read_pack(benchmark::State &state) {
    read_through(state, [] { return FileAccess::open(kPackedPath, FileAccess::READ); });
}
BENCHMARK(vexel_read_pack)->Name("vexel/read_pack")->Unit(benchmark::kMillisecond);

void vexel_read_compressed(benchmark::State &state) {
    read_through(state, []() -> FileAccessRef {
        FileAccessRef f(memnew(FileAccessCompressed));
        if (f->reopen(fixture().compressed_path.c_str(), FileAccess::READ) != OK) {
            return FileAccessRef();
        }
        return f;
    });
}
BENCHMARK(vexel_read_compressed)->Name("vexel/read_compressed")->Unit(benchmark::kMillisecond);

// fread of kFileSize bytes of p_path from p_offset, in the chunks the engine passes use.
void fread_pass(benchmark::State &state, const std::string &p_path, uint64_t p_offset) {
    if (!fixture().ready) {
        state.SkipWithError("could not prepare the files");
        return;
    }
    std::vector<uint8_t> chunk(kChunk);
    uint64_t total = 0;
    for (auto _ : state) {
        FILE *f = fopen(p_path.c_str(), "rb");
        if (!f || fseeko(f, (off_t)p_offset, SEEK_SET) != 0) {
            state.SkipWithError("open failed");
            if (f) {
                fclose(f);
            }
            return;
        }
        total = 0;
        while (total < kFileSize) {
            const size_t got = fread(chunk.data(), 1, (size_t)std::min<uint64_t>(kChunk, kFileSize - total), f);
            total += got;
            if (got == 0) {
                break;
            }
        }
        fclose(f);
        benchmark::DoNotOptimize(chunk.data());
    }
    if (total != kFileSize) {
        state.SkipWithError("short read");
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileSize));
}

void std_read_plain(benchmark::State &state) {
    fread_pass(state, fixture().plain_path, 0);
}

void std_read_pack(benchmark::State &state) {
    fread_pass(state, fixture().pack_path, fixture().pack_data_at);
}
BENCHMARK(std_read_pack)->Name("std/read_pack")->Unit(benchmark::kMillisecond);
BENCHMARK(std_read_plain)->Name("std/read_plain")->Unit(benchmark::kMillisecond);

uint32_t get_32(const uint8_t *p_bytes) {
    return (uint32_t)p_bytes[0] | ((uint32_t)p_bytes[1] << 8) | ((uint32_t)p_bytes[2] << 16) |
           ((uint32_t)p_bytes[3] << 24);
}

// The compressed file's blocks without the engine: its header and block table read once per pass,
// then each block read and decoded in turn, into 64 KiB chunks as the other passes fill them.
void zstd_read_compressed(benchmark::State &state) {
    if (!fixture().ready) {
        state.SkipWithError("could not prepare the files");
        return;
    }
    std::vector<uint8_t> chunk(kChunk);
    std::vector<uint8_t> compressed;
    std::vector<uint8_t> block;
    ZSTD_DCtx *dctx = ZSTD_createDCtx();
    uint64_t total = 0;
    for (auto _ : state) {
        FILE *f = fopen(fixture().compressed_path.c_str(), "rb");
        uint8_t header[16];
        if (!f || fread(header, 1, 16, f) != 16) {
            state.SkipWithError("open failed");
            break;
        }
        const uint32_t block_size = get_32(header + 8);
        const uint64_t size = get_32(header + 12);
        const uint32_t blocks = (uint32_t)(size / block_size) + 1;
        std::vector<uint8_t> table((size_t)blocks * 4);
        if (fread(table.data(), 1, table.size(), f) != table.size()) {
            state.SkipWithError("short table");
            break;
        }
        block.resize(block_size);
        total = 0;
        size_t filled = 0;
        for (uint32_t i = 0; i < blocks; i++) {
            const uint32_t length = get_32(table.data() + 4 * i);
            compressed.resize(length);
            if (fread(compressed.data(), 1, length, f) != length) {
                break;
            }
            const size_t got = ZSTD_decompressDCtx(dctx, block.data(), block_size, compressed.data(), length);
            if (ZSTD_isError(got)) {
                break;
            }
            for (size_t at = 0; at < got;) {
                const size_t take = std::min(got - at, kChunk - filled);
                memcpy(chunk.data() + filled, block.data() + at, take);
                filled += take;
                at += take;
                if (filled == kChunk) {
                    total += filled;
                    filled = 0;
                }
            }
        }
        total += filled;
        fclose(f);
        benchmark::DoNotOptimize(chunk.data());
    }
    ZSTD_freeDCtx(dctx);
    if (total != kFileSize) {
        state.SkipWithError("short read");
    }
    state.SetBytesProcessed((int64_t)(state.iterations() * kFileSize));
}
BENCHMARK(zstd_read_compressed)->Name("std/read_compressed")->Unit(benchmark::kMillisecond);

} // namespace
