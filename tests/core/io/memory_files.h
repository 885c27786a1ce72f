#ifndef VEXEL_TESTS_MEMORY_FILES_H
#define VEXEL_TESTS_MEMORY_FILES_H

// A file system in memory for tests of the file layer above the primitives: MemoryFile is a
// FileAccess variant whose _open finds a named buffer (after fix_path) in a table the test fills.
// MemoryFileSystem registers it for all three access types for its scope and restores the
// creators that were there before. Reading modes and READ_WRITE are served (writes never grow a
// file); WRITE and WRITE_READ are refused with ERR_FILE_CANT_OPEN.

#include <map>
#include <string>
#include <vector>

#include "core/io/file_access_memory.h"

typedef std::vector<uint8_t> Bytes;

inline Bytes bytes_of(const std::string &p_text) {
    return Bytes(p_text.begin(), p_text.end());
}

class MemoryFile : public FileAccessMemory {
public:
    static std::map<std::string, Bytes> &files() {
        static std::map<std::string, Bytes> table;
        return table;
    }
    static int &live_count() { // handles alive now: the layer must not leak any
        static int count = 0;
        return count;
    }
    // What fix_path made of the last path opened, so tests can see the translation.
    static std::string &last_fixed_path() {
        static std::string path;
        return path;
    }
    // Added to the length this variant reports, to stage a read that comes up short.
    static uint64_t &extra_reported_length() {
        static uint64_t extra = 0;
        return extra;
    }

    int opened_mode = 0;

    static FileAccess *create() { return memnew(MemoryFile); }

    MemoryFile() { live_count()++; }
    ~MemoryFile() override { live_count()--; }

    String fixed(const String &p_path) const { return fix_path(p_path); }

    uint64_t get_len() const override {
        return FileAccessMemory::get_len() + (is_open() ? extra_reported_length() : 0);
    }

protected:
    Error _open(const String &p_path, int p_mode_flags) override {
        const std::string key = fix_path(p_path).utf8().get_data();
        last_fixed_path() = key;
        if (p_mode_flags != READ && p_mode_flags != READ_WRITE) {
            return ERR_FILE_CANT_OPEN;
        }
        auto it = files().find(key);
        if (it == files().end()) {
            return ERR_FILE_NOT_FOUND;
        }
        opened_mode = p_mode_flags;
        static uint8_t empty_file = 0; // a non-null buffer for files of no bytes
        return open_custom(it->second.empty() ? &empty_file : it->second.data(), it->second.size());
    }
};

class MemoryFileSystem {
    FileAccess::CreateFunc saved[FileAccess::ACCESS_MAX];

public:
    MemoryFileSystem() {
        for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
            saved[i] = FileAccess::get_create_func((FileAccess::AccessType)i);
            FileAccess::set_create_func((FileAccess::AccessType)i, &MemoryFile::create);
        }
        MemoryFile::files().clear();
        MemoryFile::extra_reported_length() = 0;
    }
    ~MemoryFileSystem() {
        for (int i = 0; i < FileAccess::ACCESS_MAX; i++) {
            FileAccess::set_create_func((FileAccess::AccessType)i, saved[i]);
        }
        MemoryFile::files().clear();
        MemoryFile::extra_reported_length() = 0;
    }
    MemoryFileSystem(const MemoryFileSystem &) = delete;
    MemoryFileSystem &operator=(const MemoryFileSystem &) = delete;

    void add(const std::string &p_path, const Bytes &p_bytes) { MemoryFile::files()[p_path] = p_bytes; }
    void remove(const std::string &p_path) { MemoryFile::files().erase(p_path); }
};

#endif // VEXEL_TESTS_MEMORY_FILES_H
