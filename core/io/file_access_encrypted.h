#ifndef VEXEL_FILE_ACCESS_ENCRYPTED_H
#define VEXEL_FILE_ACCESS_ENCRYPTED_H

// A file kept encrypted with AES-256 on top of another, already open file (the base).
//
// It never streams: opening for reading reads, decrypts and verifies the whole content, and every
// read is then served from memory; writing collects everything in memory, and close encrypts it
// and writes it to the base in one go.
//
// Layout, from the base's position at open (u32/u64 little-endian):
//     0   "VXEC"
//     4   u32 mode, always MODE_ENCRYPT_AES256 (1)
//     8   MD5 of the plain bytes (16 bytes)
//     24  u64 plain length
//     32  the plain bytes padded with zeros to a multiple of 16, each 16-byte block encrypted on
//         its own (ECB: no IV, no chaining)
// Stored files and peers read this layout, so it stays as it is, weak as ECB and MD5 are.
//
// Keys: 32 bytes from the caller, or a password whose key is the 32 lowercase hex characters of
// its MD5. A key is copied for the life of the open file, wiped at close, and never printed.

#include "core/io/file_access.h"
#include "core/templates/vector.h"

class FileAccessEncrypted : public FileAccess {
public:
    enum Mode : int32_t {
        MODE_DECRYPT = 0,        // open for reading: parse and decrypt at open
        MODE_ENCRYPT_AES256 = 1, // open for writing: encrypt at close
        MODE_MAX = 2,            // never opened
    };

private:
    Mode mode = MODE_MAX;
    Vector<uint8_t> key; // the caller's 32 bytes while open; wiped at close
    bool writing = false;
    FileAccess *file = nullptr; // the base, owned once an open succeeded; null while closed
    uint64_t base = 0;          // position in the base where the encrypted bytes begin (reading)
    uint64_t length = 0;        // plain length from the header (reading)
    Vector<uint8_t> data;       // reading: the plain content; writing: everything written so far
    uint64_t pos = 0;           // never beyond data.size()
    mutable bool eofed = false; // a read ran past the end; cleared by seek
    Error close_error = OK;     // a failed write-out at the last close, until the next open

    void _wipe_key();

protected:
    virtual uint32_t _get_unix_permissions(const String &p_file) override;
    virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;
    virtual Error _open(const String &p_path, int p_mode_flags) override; // opening is open_and_parse's
    virtual uint64_t _get_modified_time(const String &p_file) override;

public:
    // p_base: an open file; p_key: 32 bytes. Reading checks the magic (ERR_FILE_UNRECOGNIZED),
    // the header and its lengths against the base (ERR_FILE_CORRUPT) and the MD5 of the decrypted
    // content (ERR_FILE_CORRUPT: a corrupt file or a wrong key). On OK the object owns p_base and
    // closes and deletes it at close; on failure the caller keeps it.
    Error open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode);
    Error open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode);

    // Writing: encrypts and writes everything, then closes and deletes the base. A failed write
    // is reported, and get_error answers it afterwards.
    virtual void close() override;
    virtual bool is_open() const override { return file != nullptr; }
    virtual String get_path() const override;
    virtual String get_path_absolute() const override;

    virtual void seek(uint64_t p_position) override; // clamped to the length
    virtual void seek_end(int64_t p_position = 0) override;
    virtual uint64_t get_position() const override { return pos; }
    virtual uint64_t get_len() const override { return data.size(); }
    virtual bool eof_reached() const override { return eofed; }

    virtual uint8_t get_8() override;
    virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) override;

    virtual Error get_error() const override;
    virtual void flush() override;

    virtual void store_8(uint8_t p_dest) override;
    virtual void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

    virtual bool file_exists(const String &p_name) override;

    FileAccessEncrypted() {}
    virtual ~FileAccessEncrypted();
};

#endif // VEXEL_FILE_ACCESS_ENCRYPTED_H
