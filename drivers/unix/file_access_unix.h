#ifndef VEXEL_FILE_ACCESS_UNIX_H
#define VEXEL_FILE_ACCESS_UNIX_H

// The host file: one stdio stream over a regular file. The platform registers it for all three
// access types at start-up:
//     FileAccess::make_default<FileAccessUnix>(FileAccess::ACCESS_RESOURCES); // and the other two
//
// Descriptors are close-on-exec, so started programs do not inherit them. With the process-wide
// save-and-swap switch on (FileAccess::set_save_and_swap), a file opened for WRITE only is written
// to a temporary file of its own, "<path>.<random>.tmp" (created exclusively, as SafeSave does),
// made durable (fsync) and renamed over the target at close, and the folder synced after; the
// target is untouched until then, and stays as it was when a write or the rename fails (get_error
// then answers ERR_FILE_CANT_WRITE).

#include <cstdio>

#include "core/io/file_access.h"

class FileAccessUnix : public FileAccess {
    FILE *f = nullptr; // null while closed
    int flags = 0;     // the mode the stream was opened with
    // OK after a successful open; ERR_FILE_EOF once a read ran past the end; ERR_FILE_CANT_READ
    // or ERR_FILE_CANT_WRITE after the system refused a read or a write.
    mutable Error last_error = OK;
    String save_path;          // the target while a save through a temporary file is pending; else empty
    String path;               // as handed to the system (fixed; the temporary file while a save is pending)
    String path_src;           // as the caller gave it
    bool write_failed = false; // a write since the open went wrong: a pending save must not land

    void check_errors() const;
    void _on_write_failure();
    // Drops a pending save without touching its target.
    void _abandon_save();

protected:
    virtual uint32_t _get_unix_permissions(const String &p_file) override;
    virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;
    // ERR_INVALID_PARAMETER for an unknown mode, ERR_FILE_CANT_OPEN for a path that is not a
    // regular file or cannot be opened, ERR_FILE_NOT_FOUND for a missing one. An open stream is
    // closed first (a pending save is dropped).
    virtual Error _open(const String &p_path, int p_mode_flags) override;
    // O_CREAT | O_EXCL: atomic, never follows or takes over an existing name.
    virtual Error _open_new(const String &p_path) override;
    virtual uint64_t _get_modified_time(const String &p_file) override;

public:
    // Finishes a pending save.
    virtual void close() override;
    virtual bool is_open() const override { return f != nullptr; }
    // fflush, then fsync of the file.
    virtual Error sync() override;
    virtual String get_path() const override { return path_src; }
    virtual String get_path_absolute() const override { return path; }

    virtual void seek(uint64_t p_position) override; // also clears the end state
    virtual void seek_end(int64_t p_position = 0) override;
    virtual uint64_t get_position() const override;
    virtual uint64_t get_len() const override; // leaves the position where it was
    // True once a read ran past the end, or the system refused a read (reading cannot go on).
    virtual bool eof_reached() const override;

    virtual uint8_t get_8() override;
    virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) override;

    virtual Error get_error() const override { return last_error; }
    virtual void flush() override;

    virtual void store_8(uint8_t p_dest) override;
    virtual void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

    // A regular file (links followed).
    virtual bool file_exists(const String &p_path) override;

    FileAccessUnix() {}
    virtual ~FileAccessUnix();
};

#endif // VEXEL_FILE_ACCESS_UNIX_H
