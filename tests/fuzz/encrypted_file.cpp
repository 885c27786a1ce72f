// Opens arbitrary bytes as an encrypted file with a fixed key and reads what decrypts; then
// encrypts the input itself and checks that it decrypts back to exactly the same bytes. The reader
// must refuse (a bad header, a length past the file, a checksum that fails) or open every input
// without reading past it, allocating on its word or crashing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/io/file_access_encrypted.h"
#include "core/io/file_access_memory.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

Vector<uint8_t> fuzz_key() {
    Vector<uint8_t> key;
    CRASH_COND(key.resize(32) != OK);
    for (int i = 0; i < 32; i++) {
        key.write[i] = (uint8_t)(i * 7 + 1);
    }
    return key;
}

// Reads what p_file holds, at most p_len bytes expected.
std::vector<uint8_t> read_all(FileAccessEncrypted &p_file) {
    std::vector<uint8_t> out(p_file.get_len());
    if (!out.empty() && p_file.get_buffer(out.data(), out.size()) != out.size()) {
        __builtin_trap(); // an opened file holds its whole content in memory
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = fuzz_set_up_core();
    (void)ready;
    if (p_size > (1 << 20)) {
        return 0;
    }
    static const Vector<uint8_t> key = fuzz_key();
    static const uint8_t empty = 0;

    // The input as an encrypted file.
    {
        FileAccessMemory *base = memnew(FileAccessMemory);
        (void)base->open_custom(p_size ? p_data : &empty, p_size); // a memory file over given bytes opens
        FileAccessEncrypted file;
        if (file.open_and_parse(base, key, FileAccessEncrypted::MODE_DECRYPT) != OK) {
            memdelete(base);
        } else {
            read_all(file);
            file.seek(file.get_len() + 1);
            file.get_8();
            file.close();
        }
    }

    // The input as plain content: what is written reads back byte for byte.
    std::vector<uint8_t> sealed(32 + (p_size + 15) / 16 * 16);
    {
        FileAccessMemory *base = memnew(FileAccessMemory);
        (void)base->open_custom(sealed.data(), sealed.size()); // a memory file over given bytes opens
        FileAccessEncrypted file;
        if (file.open_and_parse(base, key, FileAccessEncrypted::MODE_ENCRYPT_AES256) != OK) {
            __builtin_trap();
        }
        file.store_buffer(p_data, p_size);
        file.close();
        if (file.get_error() != OK && file.get_error() != ERR_FILE_EOF) {
            __builtin_trap();
        }
    }
    FileAccessMemory *base = memnew(FileAccessMemory);
    (void)base->open_custom(sealed.data(), sealed.size()); // a memory file over given bytes opens
    FileAccessEncrypted file;
    if (file.open_and_parse(base, key, FileAccessEncrypted::MODE_DECRYPT) != OK) {
        __builtin_trap();
    }
    const std::vector<uint8_t> back = read_all(file);
    if (back.size() != p_size || (p_size && memcmp(back.data(), p_data, p_size) != 0)) {
        __builtin_trap();
    }
    file.close();
    return 0;
}
