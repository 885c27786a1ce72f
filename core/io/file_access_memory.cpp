#include "core/io/file_access_memory.h"

Error FileAccessMemory::_open(const String & /*p_path*/, int /*p_mode_flags*/) {
    const void *files = nullptr; // no named memory files exist
    ERR_FAIL_COND_V(!files, ERR_FILE_NOT_FOUND);
    return OK;
}

Error FileAccessMemory::open_custom(const uint8_t *p_data, uint64_t p_len) {
    // Writes go through the same pointer; a caller that only reads hands a buffer it will not
    // write through either.
    data = const_cast<uint8_t *>(p_data);
    length = p_len;
    pos = 0;
    return OK;
}

void FileAccessMemory::seek(uint64_t p_position) {
    ERR_FAIL_COND(!data);
    pos = p_position;
}

void FileAccessMemory::seek_end(int64_t p_position) {
    ERR_FAIL_COND(!data);
    pos = length + (uint64_t)p_position;
}

uint64_t FileAccessMemory::get_position() const {
    ERR_FAIL_COND_V(!data, 0);
    return pos;
}

uint64_t FileAccessMemory::get_len() const {
    ERR_FAIL_COND_V(!data, 0);
    return length;
}

uint8_t FileAccessMemory::get_8() {
    uint8_t ret = 0;
    if (data && pos < length) {
        ret = data[pos];
    }
    ++pos;
    return ret;
}

uint64_t FileAccessMemory::get_buffer(uint8_t *p_dst, uint64_t p_length) {
    ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
    ERR_FAIL_COND_V(!data, -1);

    const uint64_t available = pos <= length ? length - pos : 0;
    const uint64_t n = MIN(p_length, available);
    if (n < p_length) {
        WARN_PRINT("Reading less data than requested");
    }
    if (n > 0) {
        memcpy(p_dst, data + pos, n);
    }
    // The requested count, so that a short read leaves the end state set.
    pos += p_length;
    return n;
}

void FileAccessMemory::flush() {
    ERR_FAIL_COND(!data);
}

void FileAccessMemory::store_8(uint8_t p_byte) {
    ERR_FAIL_COND(!data);
    ERR_FAIL_COND(pos >= length);
    data[pos++] = p_byte;
}

void FileAccessMemory::store_buffer(const uint8_t *p_src, uint64_t p_length) {
    ERR_FAIL_COND(!p_src && p_length > 0);
    ERR_FAIL_COND(!data);

    const uint64_t room = pos < length ? length - pos : 0;
    const uint64_t n = MIN(p_length, room);
    if (n < p_length) {
        WARN_PRINT("Writing less data than requested");
    }
    if (n > 0) {
        memcpy(data + pos, p_src, n);
    }
    pos += p_length;
}

bool FileAccessMemory::file_exists(const String &p_name) {
    (void)fix_path(p_name); // nothing is looked up: a memory file has no name
    return false;
}
