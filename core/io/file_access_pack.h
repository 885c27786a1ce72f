#ifndef VEXEL_FILE_ACCESS_PACK_H
#define VEXEL_FILE_ACCESS_PACK_H

// Mounted packs: the registry that makes the files of pack files visible under "res://" ahead of
// the host file system, the pack readers, the read-only file of one packed entry and the read-only
// directory tree of every mounted pack.
//
// Sections: PackedData (the registry) and PackSource (a reader's interface); PackedSourcePCK (the
// ".pck" reader) and FileAccessPack; DirAccessPack.
//
// Threads: packs are mounted on the main thread before other threads open files; lookups take no
// lock and must not overlap a mount.

#include "core/io/dir_access.h"
#include "core/io/file_access.h"
#include "core/templates/list.h"
#include "core/templates/map.h"
#include "core/templates/set.h"

class PackSource;

// Pack file layout: "VXPC", then the format version this reader takes.
#define PACK_HEADER_MAGIC 0x43505856 // "VXPC" read as a little-endian u32
#define PACK_FORMAT_VERSION 1

class PackedData {
    friend class FileAccessPack;
    friend class DirAccessPack;

public:
    // One packed file.
    struct PackedFile {
        String pack;               // path of the pack that holds it, as given to the mount
        uint64_t offset = 0;       // position of its first byte in the pack; 0: no data (try_open_path skips it)
        uint64_t size = 0;         // bytes
        uint8_t md5[16] = {};      // copied from the pack's directory; never checked
        PackSource *src = nullptr; // the reader that opens it; not owned
    };

private:
    // Key of a packed path: the MD5 of its UTF-8 text exactly as it stands, as two little-endian
    // words (digest bytes 0-7 and 8-15), ordered by a then b.
    struct PathMD5 {
        uint64_t a = 0;
        uint64_t b = 0;

        bool operator<(const PathMD5 &p_other) const { return a == p_other.a ? b < p_other.b : a < p_other.a; }
        bool operator==(const PathMD5 &p_other) const { return a == p_other.a && b == p_other.b; }

        PathMD5() {}
        explicit PathMD5(const String &p_path);
    };

    // One directory of the tree; the tree only grows while the registry lives.
    struct PackedDir {
        PackedDir *parent = nullptr;      // null for the root
        String name;                      // empty for the root
        Map<String, PackedDir *> subdirs; // owned
        Set<String> files;
    };

    Map<PathMD5, PackedFile> files;
    Vector<PackSource *> sources; // in the order added; owned
    PackedDir *root = nullptr;    // stands for "res://"; owned

    static PackedData *singleton;

    // Frees p_dir and everything below it, each directory's children (in name order) before the
    // directory itself.
    void free_dir_tree(PackedDir *p_dir);

public:
    // The registry, or null before start-up made it.
    static PackedData *get_singleton() { return singleton; }

    // Takes ownership of the reader; readers are asked in the order they were added.
    void add_pack_source(PackSource *p_source);
    // Mounts one pack with the first reader that recognises it. The messages are the reader's.
    bool add_pack(const String &p_path, bool p_replace_files, uint64_t p_offset);
    // Registers one packed file (called by readers while they mount). An existing path keeps its
    // entry unless p_replace_files is set. p_md5 may be null (16 zero bytes).
    void add_path(const String &p_pkg_path, const String &p_path, uint64_t p_ofs, uint64_t p_size, const uint8_t *p_md5,
                  PackSource *p_src, bool p_replace_files);

    // A packed file opened for reading (owned by the caller), or null: not packed, offset 0, or the
    // reader could not open it.
    FileAccess *try_open_path(const String &p_path);
    bool has_path(const String &p_path); // whatever the entry's offset
    // A pack directory standing in p_path (owned by the caller), or null.
    DirAccess *try_open_directory(const String &p_path);
    bool has_directory(const String &p_path);

    // Becomes the singleton; the destructor deletes the readers and the tree.
    PackedData();
    ~PackedData();
    PackedData(const PackedData &) = delete;
    PackedData &operator=(const PackedData &) = delete;
};

// A pack reader.
class PackSource {
public:
    // Recognises the file at p_path as a pack of this kind from byte p_offset and adds each of its
    // files with add_path. False without a message when the file is not of this kind.
    virtual bool try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) = 0;
    // Opens the packed file p_file (found under p_path) for reading; owned by the caller.
    virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) = 0;
    virtual ~PackSource() {}
};

// The ".pck" reader: a pack file of its own, or one attached to the end of an executable. A
// damaged pack (a header, directory or entry that runs past the end of the file) is refused with a
// report and mounts nothing.
class PackedSourcePCK : public PackSource {
public:
    virtual bool try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) override;
    virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) override;
};

// One packed file, read-only, over a handle of its own on the pack file.
class FileAccessPack : public FileAccess {
    PackedData::PackedFile pf; // copy of the registry entry
    uint64_t pos = 0;          // inside the packed file
    bool eof = false;          // a read ran past the end
    FileAccess *f = nullptr;   // the pack file, at pf.offset + pos; owned; null when it did not open

    friend class PackedSourcePCK;

protected:
    virtual uint32_t _get_unix_permissions(const String & /*p_file*/) override { return 0; }
    virtual Error _set_unix_permissions(const String & /*p_file*/, uint32_t /*p_permissions*/) override {
        return ERR_UNAVAILABLE;
    }
    // A packed file is only made by its reader: ERR_UNAVAILABLE.
    virtual Error _open(const String &p_path, int p_mode_flags) override;
    virtual uint64_t _get_modified_time(const String & /*p_file*/) override { return 0; }

public:
    virtual void close() override;
    virtual bool is_open() const override;

    virtual void seek(uint64_t p_position) override; // not clamped; past the end sets eof
    virtual void seek_end(int64_t p_position = 0) override;
    virtual uint64_t get_position() const override { return pos; }
    virtual uint64_t get_len() const override { return pf.size; }
    virtual bool eof_reached() const override { return eof; }

    virtual uint8_t get_8() override;
    virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) override;

    virtual void set_endian_swap(bool p_swap) override;
    virtual Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }

    // Packed files are read-only: these report "Method failed." and write nothing.
    virtual void flush() override;
    virtual void store_8(uint8_t p_dest) override;
    virtual void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

    virtual bool file_exists(const String & /*p_name*/) override { return false; }

    // Opens the pack file at the entry's offset; reports when it cannot (is_open is then false).
    FileAccessPack(const String &p_path, const PackedData::PackedFile &p_file);
    virtual ~FileAccessPack();
};

// The directory tree of the mounted packs, read-only. Paths resolve from the tree's root (which
// stands for "res://") when absolute, else from the current directory.
class DirAccessPack : public DirAccess {
    PackedData::PackedDir *current; // a node of the registry's tree; not owned
    List<String> list_dirs;         // names the listing has still to return
    List<String> list_files;
    bool cdir = false; // the name last returned was a directory

    PackedData::PackedDir *_resolve_dir(const String &p_dir) const;

public:
    virtual Error list_dir_begin() override;
    virtual String get_next() override;
    virtual bool current_is_dir() const override { return cdir; }
    virtual bool current_is_hidden() const override { return false; }
    virtual void list_dir_end() override;

    virtual int get_drive_count() override { return 0; }
    virtual String get_drive(int /*p_drive*/) override { return String(); }

    // ERR_INVALID_PARAMETER (current directory unchanged) when p_dir does not resolve.
    virtual Error change_dir(String p_dir) override;
    virtual String get_current_dir() override;

    virtual Error make_dir(String /*p_dir*/) override { return ERR_UNAVAILABLE; }

    // The tree always stands for "res://": these take the path as it is, without fix_path.
    virtual bool file_exists(String p_file) override;
    virtual bool dir_exists(String p_dir) override;
    virtual uint64_t get_space_left() override { return 0; }

    virtual Error rename(String /*p_from*/, String /*p_to*/) override { return ERR_UNAVAILABLE; }
    virtual Error remove(String /*p_name*/) override { return ERR_UNAVAILABLE; }

    virtual bool is_link(String /*p_file*/) override { return false; }
    virtual String read_link(String p_file) override { return p_file; }
    virtual Error create_link(String /*p_source*/, String /*p_target*/) override { return FAILED; }

    virtual String get_filesystem_type() const override { return "PCK"; }

    // Stands in the registry's root.
    DirAccessPack();
    virtual ~DirAccessPack() {}
};

#endif // VEXEL_FILE_ACCESS_PACK_H
