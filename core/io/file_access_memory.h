#ifndef VEXEL_FILE_ACCESS_MEMORY_H
#define VEXEL_FILE_ACCESS_MEMORY_H

// A FileAccess over a byte buffer the caller holds, so that code written against files can work on
// data in memory. The buffer has a fixed size: the handle never grows, copies or frees it, and the
// caller keeps it alive while the handle is open. Reads past the end yield zeros and set the end
// state; writes past the end are refused with a report.

#include "core/io/file_access.h"

class FileAccessMemory : public FileAccess {
    uint8_t *data = nullptr; // the caller's buffer; null while closed
    uint64_t length = 0;     // bytes in the buffer
    uint64_t pos = 0;        // may run past length

protected:
    virtual uint32_t _get_unix_permissions(const String & /*p_file*/) override { return 0; }
    virtual Error _set_unix_permissions(const String & /*p_file*/, uint32_t /*p_permissions*/) override {
        return FAILED;
    }
    // There is no table of named memory files: attach a buffer with open_custom instead.
    virtual Error _open(const String &p_path, int p_mode_flags) override;
    virtual uint64_t _get_modified_time(const String & /*p_file*/) override { return 0; }

public:
    virtual void close() override { data = nullptr; }
    virtual bool is_open() const override { return data != nullptr; }

    virtual void seek(uint64_t p_position) override; // not clamped
    virtual void seek_end(int64_t p_position = 0) override;
    virtual uint64_t get_position() const override;
    virtual uint64_t get_len() const override;
    virtual bool eof_reached() const override { return pos > length; }

    virtual uint8_t get_8() override;
    virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length) override;

    // ERR_FILE_EOF from the position length on.
    virtual Error get_error() const override { return pos < length ? OK : ERR_FILE_EOF; }
    virtual void flush() override;

    virtual void store_8(uint8_t p_byte) override;
    virtual void store_buffer(const uint8_t *p_src, uint64_t p_length) override;

    virtual bool file_exists(const String &p_name) override;

    // Attaches p_data (p_len bytes) and rewinds. Always OK.
    virtual Error open_custom(const uint8_t *p_data, uint64_t p_len);

    FileAccessMemory() {}
};

#endif // VEXEL_FILE_ACCESS_MEMORY_H
