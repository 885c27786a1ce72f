#ifndef VEXEL_FILE_ACCESS_ZIP_H
#define VEXEL_FILE_ACCESS_ZIP_H

// Zip archives as packs: ZipArchive mounts an archive (extension "zip" or "pcz") so that each of
// its entries appears as "res://" + the entry's name, and FileAccessZip reads one entry,
// decompressing as it goes (an entry is never held in memory whole).
//
// Both drive minizip through I/O callbacks that send every access through FileAccess, so an
// archive may itself lie inside a mounted pack. The minizip headers stay out of this one: a
// minizip handle is held as the plain pointer it is.
//
// Threads: archives are mounted on the main thread before other threads open entries; a
// FileAccessZip belongs to one thread at a time.

#include "core/io/file_access.h"
#include "core/io/file_access_pack.h"
#include "core/templates/map.h"
#include "core/templates/vector.h"

class ZipArchive : public PackSource {
public:
    // One mounted archive.
    struct Package {
        String filename;       // the archive's path as it was mounted
        void *zfile = nullptr; // minizip handle that walked the directory; open until destruction
    };

    // Where one entry lies: its archive and minizip's position of it in the central directory.
    struct File {
        int package = -1;                  // index into packages
        uint64_t pos_in_zip_directory = 0; // offset of the entry's directory record
        uint64_t num_of_file = 0;          // the entry's number in the archive
    };

private:
    Vector<Package> packages; // in mount order
    Map<String, File> files;  // "res://" + entry name, across every archive

    static ZipArchive *instance;

public:
    // The one instance, made on first use. Start-up hands it to the registry, which owns and
    // deletes it; an instance made only by opening an entry lives until the process ends.
    static ZipArchive *get_singleton();

    // Mounts the archive at p_path; false without a message when the extension is not "zip" or
    // "pcz" (any case). A non-zero offset, or an archive that minizip cannot open, is reported.
    // With p_replace_files clear an entry whose path is registered already keeps that earlier
    // registration here too, so the registry and this table always name the same archive.
    virtual bool try_open_pack(const String &p_path, bool p_replace_files, uint64_t p_offset) override;
    // A FileAccessZip open on the entry p_path (the registry entry is not needed), owned by the
    // caller; null when the entry cannot be opened (reported).
    virtual FileAccess *get_file(const String &p_path, PackedData::PackedFile *p_file) override;

    // A minizip handle of its own on the entry's archive, positioned on the entry with the entry
    // open for reading; null (reported) when the path is unknown or the entry does not open.
    // Release it with close_handle.
    void *get_file_handle(const String &p_file) const;
    // Closes the handle's open entry and the handle. Needs no instance: entries may outlive the
    // registry.
    static void close_handle(void *p_file);

    bool file_exists(const String &p_name) const { return files.has(p_name); }

    ZipArchive();
    // Closes every archive's handle.
    virtual ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;
};

// One entry of a mounted archive, read-only. Seeking backwards in a compressed entry restarts
// its decompression; seeking forwards decompresses and drops the bytes in between.
class FileAccessZip : public FileAccess {
    void *zfile = nullptr;          // own minizip handle with the entry open; null: not open; owned
    uint64_t uncompressed_size = 0; // the entry's length, read at the open
    bool at_eof = false;            // a read reached the end, or a seek went past it

    friend class ZipArchive;

protected:
    virtual uint32_t _get_unix_permissions(const String & /*p_file*/) override { return 0; }
    virtual Error _set_unix_permissions(const String & /*p_file*/, uint32_t /*p_permissions*/) override {
        return ERR_UNAVAILABLE;
    }
    // Opens the entry p_path of the mounted archives; modes that write fail.
    virtual Error _open(const String &p_path, int p_mode_flags) override;
    virtual uint64_t _get_modified_time(const String & /*p_file*/) override { return 0; }

public:
    virtual void close() override;
    virtual bool is_open() const override { return zfile != nullptr; }

    // Past the end: the position stops at the end and eof_reached is true.
    virtual void seek(uint64_t p_position) override;
    virtual void seek_end(int64_t p_position = 0) override;
    virtual uint64_t get_position() const override; // uncompressed bytes delivered so far
    virtual uint64_t get_len() const override;      // uncompressed size
    virtual bool eof_reached() const override;

    virtual uint8_t get_8() override; // 0 when nothing was read
    // -1 (all bits set) for a null p_dst with a non-zero length or a closed handle; a negative
    // minizip error code when decompression fails.
    virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) override;

    // ERR_UNCONFIGURED while closed, ERR_FILE_EOF at the end.
    virtual Error get_error() const override;

    // Entries are read-only: these report "Method failed." and write nothing.
    virtual void flush() override;
    virtual void store_8(uint8_t p_dest) override;

    virtual bool file_exists(const String & /*p_name*/) override { return false; }

    FileAccessZip() {}
    virtual ~FileAccessZip();
};

#endif // VEXEL_FILE_ACCESS_ZIP_H
