/*
 * Wraps an open base file so that its content is AES-256 encrypted on disk but plain in memory.
 * For reading, open_and_parse loads, decrypts and checks the whole content at once, and the read
 * methods then only copy out of data. For writing, the store methods collect into data, and close
 * hashes, pads, encrypts and writes everything in one go. Both directions share pos, which stays
 * between 0 and data.size() while a file is open. After a successful open the object owns the base
 * file and deletes it when it closes.
 */
#include "core/io/file_access_encrypted.h"

#include <mbedtls/aes.h>
#include <mbedtls/md5.h>

// Sections: opening; closing; reading; writing; path queries.

namespace {

// "VXEC" read as a little-endian u32.
constexpr uint32_t ENCRYPTED_HEADER_MAGIC = 0x43455856;

// The plain content is held in one byte array, padded to whole AES blocks.
constexpr uint64_t MAX_PLAIN_LENGTH = (uint64_t)INT32_MAX - 15;

// Rounds up to the next multiple of 16 and leaves exact multiples alone: 0 gives 0, 1 gives 16, 16
// gives 16, 17 gives 32.
uint64_t _padded_length(uint64_t p_length) {
    return (p_length + 15) & ~(uint64_t)15;
}

// An AES context that is zeroed and freed on every way out of the scope that uses it.
struct AESScope {
    mbedtls_aes_context ctx;
    AESScope() { mbedtls_aes_init(&ctx); }
    ~AESScope() { mbedtls_aes_free(&ctx); }
    // A copied context would be freed twice, once by each destructor, so copying is ruled out.
    AESScope(const AESScope &) = delete;
    AESScope &operator=(const AESScope &) = delete;
};

// Each 16-byte block on its own (ECB), in place. p_size is a multiple of 16.
void _crypt_blocks(mbedtls_aes_context *p_ctx, int p_direction, uint8_t *p_data, uint64_t p_size) {
    for (uint64_t i = 0; i < p_size; i += 16) {
        mbedtls_aes_crypt_ecb(p_ctx, p_direction, p_data + i, p_data + i);
    }
}

// ERR_FILE_EOF tells of a read that ran past the end, so it does not count as a failed write.
bool _write_failed(const FileAccess *p_file) {
    const Error err = p_file->get_error();
    return err != OK && err != ERR_FILE_EOF;
}

} // namespace

// -- Opening --------------------------------------------------------------------------------------

Error FileAccessEncrypted::open_and_parse(FileAccess *p_base, const Vector<uint8_t> &p_key, Mode p_mode) {
    ERR_FAIL_COND_V_MSG(file != nullptr, ERR_ALREADY_IN_USE,
                        "Can't open file while another file from path '" + file->get_path_absolute() + "' is open.");
    // The key is used as 256 raw bits, hence exactly 32 bytes; passwords go through
    // open_and_parse_password, which produces that length.
    ERR_FAIL_COND_V(p_key.size() != 32, ERR_INVALID_PARAMETER);
    ERR_FAIL_NULL_V(p_base, ERR_INVALID_PARAMETER);
    ERR_FAIL_INDEX_V(p_mode, MODE_MAX, ERR_INVALID_PARAMETER);

    pos = 0;
    eofed = false;
    close_error = OK;

    // Writing starts from empty content and leaves the base untouched until close. Ownership of
    // p_base passes here, whereas reading takes it only at the very end.
    if (p_mode == MODE_ENCRYPT_AES256) {
        data.clear();
        writing = true;
        file = p_base;
        mode = MODE_ENCRYPT_AES256;
        // A copy of our own, so that wiping it at close touches no one else's bytes.
        ERR_FAIL_COND_V(key.resize(32) != OK, ERR_OUT_OF_MEMORY);
        memcpy(key.ptrw(), p_key.ptr(), 32);
        return OK;
    }

    writing = false;

    // The fields are read in the order close stores them: magic, mode, 16 bytes of MD5, then the
    // 64-bit plain length, 32 bytes in all before the encrypted blocks.
    const uint32_t magic = p_base->get_32();
    ERR_FAIL_COND_V(magic != ENCRYPTED_HEADER_MAGIC, ERR_FILE_UNRECOGNIZED);

    // Into a local first: the object changes only once the whole file checked out.
    const Mode mode = (Mode)p_base->get_32();
    ERR_FAIL_INDEX_V(mode, MODE_MAX, ERR_FILE_CORRUPT);
    ERR_FAIL_COND_V(mode == 0, ERR_FILE_CORRUPT);

    const uint64_t header_pos = p_base->get_position();
    // 24 is the rest of the header, 16 bytes of MD5 plus 8 of length. The first comparison keeps
    // the unsigned subtraction from wrapping when the position is already past the end.
    ERR_FAIL_COND_V_MSG(header_pos > p_base->get_len() || p_base->get_len() - header_pos < 24, ERR_FILE_CORRUPT,
                        "The header of encrypted file '" + p_base->get_path() + "' is cut short.");

    uint8_t md5d[16];
    p_base->get_buffer(md5d, 16);
    const uint64_t length = p_base->get_64();
    const uint64_t base = p_base->get_position();

    // A hostile length can wrap base + length around; the size limit below catches what that lets
    // through, before anything is allocated.
    ERR_FAIL_COND_V(p_base->get_len() < base + length, ERR_FILE_CORRUPT);
    ERR_FAIL_COND_V_MSG(length > MAX_PLAIN_LENGTH, ERR_FILE_CORRUPT,
                        "Encrypted file '" + p_base->get_path() + "' declares " + itos(length) +
                            " bytes, more than it holds or memory can take.");

    // The length limit is itself a multiple of 16 (2147483632), so the padded size still fits the
    // int that resize takes.
    const uint64_t ds = _padded_length(length);
    Vector<uint8_t> plain;
    ERR_FAIL_COND_V(plain.resize((int)ds) != OK, ERR_OUT_OF_MEMORY);
    const uint64_t blen = ds > 0 ? p_base->get_buffer(plain.ptrw(), ds) : 0;
    // The check against the file size used the unpadded length. With a length of 20, a file
    // holding only those 20 bytes passes it but is refused here, because 32 bytes are needed.
    ERR_FAIL_COND_V(blen != ds, ERR_FILE_CORRUPT);

    {
        AESScope aes;
        ERR_FAIL_COND_V(mbedtls_aes_setkey_dec(&aes.ctx, p_key.ptr(), 256) != 0, ERR_BUG);
        if (ds > 0) {
            _crypt_blocks(&aes.ctx, MBEDTLS_AES_DECRYPT, plain.ptrw(), ds);
        }
    }
    (void)plain.resize((int)length); // a private buffer shrinks in place

    uint8_t hash[16];
    if (mbedtls_md5_ret(plain.ptr(), (size_t)length, hash) != 0) {
        _err_print_error(
            FUNCTION_STR, __FILE__, __LINE__,
            "Condition \"CryptoCore::md5(data.ptr(), data.size(), hash) != OK\" is true. Returned: ERR_BUG");
        return ERR_BUG;
    }
    // The report keeps the condition text that logs of this check have always shown.
    if (memcmp(hash, md5d, 16) != 0) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                         "Condition \"String::md5(hash) != String::md5(md5d)\" is true. Returned: ERR_FILE_CORRUPT",
                         "The MD5 sum of the decrypted file does not match the expected value. It could be that the "
                         "file is corrupt, or that the provided decryption key is invalid.");
        return ERR_FILE_CORRUPT;
    }

    this->mode = mode;
    ERR_FAIL_COND_V(key.resize(32) != OK, ERR_OUT_OF_MEMORY);
    memcpy(key.ptrw(), p_key.ptr(), 32);
    this->base = base;
    this->length = length;
    data = plain;
    // Setting file marks the object as open and makes close delete p_base. A failed read returns
    // before this line, so the caller still owns p_base, though its read position may have moved.
    file = p_base;
    return OK;
}

// The key is the password's MD5 in text form: each of the 32 hex characters supplies one key byte,
// rather than the digest's 16 raw bytes. Deriving it differently would make files already written
// with a password unreadable.
Error FileAccessEncrypted::open_and_parse_password(FileAccess *p_base, const String &p_key, Mode p_mode) {
    String cs = p_key.md5_text();
    ERR_FAIL_COND_V(cs.length() != 32, ERR_INVALID_PARAMETER);
    Vector<uint8_t> key_bytes;
    ERR_FAIL_COND_V(key_bytes.resize(32) != OK, ERR_OUT_OF_MEMORY);
    uint8_t *w = key_bytes.ptrw();
    for (int i = 0; i < 32; i++) {
        w[i] = (uint8_t)cs[i];
    }
    const Error err = open_and_parse(p_base, key_bytes, p_mode);
    // open_and_parse has copied the bytes into its own array, so clearing these does not disturb
    // an opened file.
    memset(w, 0, 32);
    return err;
}

// Ignores the path and opens nothing; the object becomes usable only through open_and_parse or its
// password variant.
Error FileAccessEncrypted::_open(const String & /*p_path*/, int /*p_mode_flags*/) {
    return OK;
}

// -- Closing --------------------------------------------------------------------------------------

void FileAccessEncrypted::_wipe_key() {
    if (key.size() > 0) {
        memset(key.ptrw(), 0, key.size());
    }
    key.clear();
}

void FileAccessEncrypted::close() {
    if (!file) {
        return;
    }

    if (!writing) {
        file->close();
        memdelete(file);
        file = nullptr;
        data.clear();
        _wipe_key();
        return;
    }

    const uint64_t plain_length = data.size();
    uint8_t hash[16];
    // A failure from here up to the first store returns with file, data and key still in place, so
    // the base has received nothing and close can be called again.
    if (mbedtls_md5_ret(data.ptr(), (size_t)plain_length, hash) != 0) {
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,
                         "Condition \"CryptoCore::md5(data.ptr(), data.size(), hash) != OK\" is true.");
        return;
    }

    const uint64_t ds = _padded_length(plain_length);
    // Encryption runs in place, so it works on a copy and data stays plain. The zero fill sets the
    // padding bytes: 20 bytes of content become 32, the last 12 of them zero before encryption.
    Vector<uint8_t> encrypted;
    ERR_FAIL_COND_MSG(encrypted.resize((int)ds) != OK, "Out of memory encrypting the file; nothing was written.");
    if (ds > 0) {
        memset(encrypted.ptrw(), 0, ds);
        if (plain_length > 0) {
            memcpy(encrypted.ptrw(), data.ptr(), plain_length);
        }
    }
    {
        AESScope aes;
        ERR_FAIL_COND(mbedtls_aes_setkey_enc(&aes.ctx, key.ptr(), 256) != 0);
        if (ds > 0) {
            _crypt_blocks(&aes.ctx, MBEDTLS_AES_ENCRYPT, encrypted.ptrw(), ds);
        }
    }

    file->store_32(ENCRYPTED_HEADER_MAGIC);
    file->store_32(mode);
    file->store_buffer(hash, 16);
    // Stores the unpadded length, which is how the reader knows where to cut the padding off.
    file->store_64(plain_length);
    if (ds > 0) {
        file->store_buffer(encrypted.ptr(), ds);
    }
    file->flush();
    bool failed = _write_failed(file);
    // Taken now because file is deleted before the error message is built.
    const String path = file->get_path();
    file->close();
    // Asked again because some bases write only when closed, as FileAccessCompressed does, and
    // report a failed save afterwards.
    failed = failed || _write_failed(file);

    memdelete(file);
    file = nullptr;
    data.clear();
    _wipe_key();
    writing = false;

    if (failed) {
        close_error = ERR_FILE_CANT_WRITE;
        ERR_FAIL_MSG("Could not write encrypted file '" + path + "'.");
    }
}

FileAccessEncrypted::~FileAccessEncrypted() {
    if (file) {
        close();
    }
    // A close that could not write leaves the object open; the base still goes with it.
    if (file) {
        memdelete(file);
        file = nullptr;
    }
    data.clear();
    _wipe_key();
}

// -- Reading --------------------------------------------------------------------------------------

void FileAccessEncrypted::seek(uint64_t p_position) {
    pos = MIN(p_position, (uint64_t)data.size());
    eofed = false;
}

void FileAccessEncrypted::seek_end(int64_t p_position) {
    // A negative offset works through unsigned wraparound: with 100 bytes, -10 gives position 90.
    // A positive one is clamped to the end by seek.
    seek((uint64_t)data.size() + (uint64_t)p_position);
}

uint8_t FileAccessEncrypted::get_8() {
    ERR_FAIL_COND_V_MSG(writing, 0, "File has not been opened in read mode.");
    // Reading the last byte does not set eofed; only an attempt beyond it does, and seek clears it
    // again.
    if (pos >= (uint64_t)data.size()) {
        eofed = true;
        return 0;
    }
    return data[(int)pos++];
}

uint64_t FileAccessEncrypted::get_buffer(uint8_t *p_dst, uint64_t p_length) {
    // The return type is unsigned, so -1 reaches the caller as the largest uint64_t, not as a
    // small count.
    ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);
    ERR_FAIL_COND_V_MSG(writing, -1, "File has not been opened in read mode.");

    const uint64_t to_copy = MIN(p_length, (uint64_t)data.size() - pos);
    if (to_copy > 0) {
        memcpy(p_dst, data.ptr() + pos, to_copy);
        pos += to_copy;
    }
    if (to_copy < p_length) {
        eofed = true;
    }
    return to_copy;
}

Error FileAccessEncrypted::get_error() const {
    // A failed close takes precedence over end of file and stays until the next open_and_parse
    // resets it.
    if (close_error != OK) {
        return close_error;
    }
    return eofed ? ERR_FILE_EOF : OK;
}

// -- Writing --------------------------------------------------------------------------------------

void FileAccessEncrypted::flush() {
    // Sends nothing to the base: the MD5 and length come before the content in the file and are
    // known only once all of it is collected.
    ERR_FAIL_COND_MSG(!writing, "File has not been opened in write mode.");
}

void FileAccessEncrypted::store_8(uint8_t p_dest) {
    ERR_FAIL_COND_MSG(!writing, "File has not been opened in write mode.");

    if (pos < (uint64_t)data.size()) {
        data.write[(int)pos] = p_dest;
    } else {
        ERR_FAIL_COND_MSG(pos >= MAX_PLAIN_LENGTH,
                          "An encrypted file holds at most " + itos(MAX_PLAIN_LENGTH) + " bytes.");
        // On failure the method returns before pos moves, so pos still matches what data holds.
        ERR_FAIL_COND_MSG(data.push_back(p_dest), "Out of memory collecting an encrypted file.");
    }
    pos++;
}

void FileAccessEncrypted::store_buffer(const uint8_t *p_src, uint64_t p_length) {
    ERR_FAIL_COND_MSG(!writing, "File has not been opened in write mode.");
    ERR_FAIL_COND(!p_src && p_length > 0);

    // Starting inside existing content, store_8 overwrites up to the end and then appends. With 10
    // bytes, position 8 and 4 bytes to store, two are replaced and two added.
    if (pos < (uint64_t)data.size()) {
        for (uint64_t i = 0; i < p_length; i++) {
            store_8(p_src[i]);
        }
        return;
    }
    if (p_length == 0) {
        return;
    }
    // Here pos equals data.size(), which is within the limit, so the subtraction cannot wrap;
    // adding p_length to pos instead could overflow.
    ERR_FAIL_COND_MSG(p_length > MAX_PLAIN_LENGTH - pos,
                      "An encrypted file holds at most " + itos(MAX_PLAIN_LENGTH) + " bytes.");
    ERR_FAIL_COND_MSG(data.resize((int)(pos + p_length)) != OK, "Out of memory collecting an encrypted file.");
    memcpy(data.ptrw() + pos, p_src, p_length);
    pos += p_length;
}

// -- Path queries ---------------------------------------------------------------------------------

String FileAccessEncrypted::get_path() const {
    // Answers an empty string once close has released the base.
    return file ? file->get_path() : String();
}

String FileAccessEncrypted::get_path_absolute() const {
    return file ? file->get_path_absolute() : String();
}

bool FileAccessEncrypted::file_exists(const String &p_name) {
    return (bool)FileAccess::open(p_name, READ);
}

uint64_t FileAccessEncrypted::_get_modified_time(const String & /*p_file*/) {
    // The same answer for every path, so 0 here is no real timestamp.
    return 0;
}

uint32_t FileAccessEncrypted::_get_unix_permissions(const String & /*p_file*/) {
    return 0;
}

Error FileAccessEncrypted::_set_unix_permissions(const String & /*p_file*/, uint32_t /*p_permissions*/) {
    ERR_PRINT("Setting UNIX permissions on encrypted files is not implemented yet.");
    return ERR_UNAVAILABLE;
}
