#ifndef VEXEL_FILE_ACCESS_COMPRESSED_H
#define VEXEL_FILE_ACCESS_COMPRESSED_H

// A file whose bytes are stored as a run of independently compressed blocks, so that reading can
// seek without decompressing everything before the target.
//
// Layout (u32 values little-endian):
//     0   magic, four ASCII bytes ("XCMP" unless configured otherwise)
//     4   Compression::Mode of every block
//     8   block size in uncompressed bytes (4096 as written here)
//     12  total uncompressed size
//     16  N compressed block sizes, N = total / block size + 1
//     ..  the N compressed blocks back to back, then the magic once more (never read)
// Every block holds block size bytes except the last, which holds total mod block size (possibly
// none: there is always at least one block).
//
// Reading keeps one uncompressed and one compressed block in memory. Writing collects the whole
// content in memory; close (or deleting the handle) compresses it and saves it through a SafeSave
// (core/io/safe_save.h), put over the target once every write succeeded, so a failed save leaves
// the old file as it was and get_error then answers the failure.
//
// Everything in the header is checked against the file before it is used: an unknown mode, a
// block size of 0 or above MAX_BLOCK_SIZE, a table or a block that runs past the end of the file,
// and a block that does not decompress to exactly its length are ERR_FILE_CORRUPT. A block that
// fails while reading is never served: reading stops there (eof_reached, get_error
// ERR_FILE_CORRUPT) until a seek loads a good block.

#include "core/io/compression.h"
#include "core/io/file_access.h"
#include "core/templates/vector.h"

class SafeSave;

class FileAccessCompressed : public FileAccess {
public:
    static constexpr uint32_t BLOCK_SIZE = 4096;
    // Largest block size a file may declare: this class writes 4096, and a larger header value
    // would only make the reader allocate on the file's word.
    static constexpr uint32_t MAX_BLOCK_SIZE = 1 << 20;
    // Largest content a handle can collect for writing: the buffer is one byte array.
    static constexpr uint64_t MAX_WRITE_SIZE = INT32_MAX;

private:
    struct ReadBlock {
        int csize = 0;       // compressed bytes
        uint64_t offset = 0; // position of those bytes in the underlying file
    };

    Compression::Mode cmode = Compression::MODE_ZSTD;
    bool writing = false;
    uint64_t write_pos = 0;
    uint32_t write_buffer_size = 0; // allocated size of buffer while writing: a power of two, 256 at first
    uint64_t write_max = 0;         // length written so far
    uint32_t block_size = 0;        // 0 until configured or read from a header

    bool read_eof = false; // a read hit the end of the data, or a block that did not decompress
    bool at_end = false;   // the read position equals read_total
    Error read_error = OK; // ERR_FILE_CORRUPT while buffer does not hold read_block's data
    Vector<uint8_t> comp_buffer;
    int read_block = 0; // block whose data buffer holds
    int read_block_count = 0;
    int read_block_size = 0; // valid bytes of the current block (0 after a failed load)
    uint64_t read_pos = 0;   // position inside the current block
    Vector<ReadBlock> read_blocks;
    uint64_t read_total = 0;

    String magic = "XCMP";
    // Writing: the whole uncompressed content. Reading: one uncompressed block.
    Vector<uint8_t> buffer;

    FileAccess *f = nullptr; // the underlying file, owned; null while closed

    String save_path;             // target of the save pending at close; empty while reading
    SafeSave *safe_save = nullptr; // that save's temporary file and commit; owned, null while reading
    Error save_error = OK; // result of the last save, until the next open

    // Uncompressed length of block p_block.
    int _block_length(int p_block) const;
    // Reads and decompresses block p_block into buffer. Its length on success; -1 (nothing of it
    // to serve, read_error set) when it is short or does not decompress to exactly its length.
    int _load_block(int p_block);
    void _release_read_state();
    // Compresses and writes the content collected for writing through f, then closes f and
    // renames the temporary file over the target.
    Error _save();

protected:
    virtual uint32_t _get_unix_permissions(const String &p_file) override;
    virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) override;
    // READ_WRITE is ERR_UNAVAILABLE. Reading: ERR_FILE_UNRECOGNIZED for another magic, else what
    // open_after_magic answers; on failure the object is closed. Writing: needs a block size
    // (configure, or a file read before), else ERR_UNCONFIGURED; nothing reaches the target
    // before close.
    virtual Error _open(const String &p_path, int p_mode_flags) override;
    virtual uint64_t _get_modified_time(const String &p_file) override;

public:
    // The magic is taken as Latin-1 bytes, cut or padded with spaces to four. For reading only
    // the magic matters: mode and block size then come from the header. A block size of 0 or
    // above MAX_BLOCK_SIZE is refused (reported) and leaves the settings as they were.
    void configure(const String &p_magic, Compression::Mode p_mode = Compression::MODE_ZSTD,
                   uint32_t p_block_size = BLOCK_SIZE);

    // For callers that read and checked the magic themselves. On OK the object owns p_base and
    // frees it at close; on failure it keeps nothing of it and the caller still owns it.
    Error open_after_magic(FileAccess *p_base);

    // Saves first when writing.
    virtual void close() override;
    virtual bool is_open() const override { return f != nullptr; }

    virtual void seek(uint64_t p_position) override; // past the end: reported, nothing changes
    virtual void seek_end(int64_t p_position = 0) override;
    virtual uint64_t get_position() const override;
    virtual uint64_t get_len() const override;
    virtual bool eof_reached() const override;

    virtual uint8_t get_8() override;
    virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) override;

    // The failed save after close; ERR_FILE_CORRUPT for a block that did not decompress;
    // ERR_FILE_EOF once a read went past the end; else OK.
    virtual Error get_error() const override;
    virtual void flush() override; // nothing reaches the disk before close

    virtual void store_8(uint8_t p_dest) override;

    virtual bool file_exists(const String &p_name) override;

    FileAccessCompressed() {}
    virtual ~FileAccessCompressed();
};

#endif // VEXEL_FILE_ACCESS_COMPRESSED_H
