/*
 * Builds numbers, text and whole-file operations on the byte primitives that a variant supplies.
 * For modes that do not write, open asks the mounted packs first; otherwise create_for_path picks
 * a registered creator by the path's prefix, and create sets the access type before _open runs,
 * because fix_path translates by it. The creator table, the resource-path query and the
 * save-and-swap switch are shared by the whole process, and a creator has to be registered before
 * create can use it. Handles travel in a FileAccessRef, so a failed open or an early return
 * deletes them.
 */
#include "core/io/file_access.h"

#include <mbedtls/md5.h>
#include <mbedtls/sha256.h>

#include "core/io/file_access_pack.h"
#include "core/os/os.h"

// Sections: class-wide state and creation; opening and path queries; path translation; numbers;
// text readers; writers; whole-file operations.

FileAccess::CreateFunc FileAccess::create_func[ACCESS_MAX] = {};
FileAccess::ResourcePathFunc FileAccess::resource_path_func = nullptr;
bool FileAccess::save_and_swap = false;

// -- Class-wide state and creation ----------------------------------------------------------------

void FileAccess::set_create_func(AccessType p_access, CreateFunc p_func) {
    ERR_FAIL_INDEX(p_access, ACCESS_MAX);
    create_func[p_access] = p_func;
}

FileAccess::CreateFunc FileAccess::get_create_func(AccessType p_access) {
    ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
    return create_func[p_access];
}

bool FileAccess::get_project_resource_path(String &r_path) {
    if (!resource_path_func) {
        return false;
    }
    r_path = resource_path_func();
    return true;
}

String FileAccess::get_user_data_dir() {
    OS *os = OS::get_singleton();
    return os ? os->get_user_data_dir() : String();
}

FileAccessRef FileAccess::create(AccessType p_access) {
    ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
    // Start-up registers all three variants before the first file is opened; a missing one is a
    // start-up fault, not something a caller can mend.
    ERR_FAIL_COND_V(!create_func[p_access], nullptr);

    FileAccessRef ret(create_func[p_access]());
    ERR_FAIL_COND_V(!ret, nullptr);
    ret->_set_access_type(p_access);
    return ret;
}

FileAccessRef FileAccess::create_for_path(const String &p_path) {
    if (p_path.begins_with("res://")) {
        return create(ACCESS_RESOURCES);
    }
    if (p_path.begins_with("user://")) {
        return create(ACCESS_USERDATA);
    }
    return create(ACCESS_FILESYSTEM);
}

void FileAccess::_set_access_type(AccessType p_access) {
    _access_type = p_access;
}

Error FileAccess::_open_new(const String &p_path) {
    if (file_exists(p_path)) {
        return ERR_ALREADY_EXISTS;
    }
    return _open(p_path, WRITE);
}

Error FileAccess::sync() {
    flush();
    return OK;
}

// Goes straight to _open, so the packs are not consulted and the handle keeps its variant and
// access type even when p_path has another prefix.
Error FileAccess::reopen(const String &p_path, int p_mode_flags) {
    return _open(p_path, p_mode_flags);
}

// -- Opening and path queries ---------------------------------------------------------------------

FileAccessRef FileAccess::open(const String &p_path, int p_mode_flags, Error *r_error) {
    // Packs are read-only: a mode that writes goes to the host file of the same path.
    PackedData *packs = PackedData::get_singleton();
    // WRITE is the bit of value 2, which READ_WRITE (3) and WRITE_READ (7) also contain, so of the
    // named modes READ alone gets to the packs. A null answer falls through to the registered
    // variant.
    if (!(p_mode_flags & WRITE) && packs) {
        FileAccessRef packed(packs->try_open_path(p_path));
        if (packed) {
            if (r_error) {
                *r_error = OK;
            }
            return packed;
        }
    }

    FileAccessRef ret = create_for_path(p_path);
    if (!ret) {
        if (r_error) {
            *r_error = ERR_CANT_CREATE;
        }
        return FileAccessRef();
    }
    Error err = ret->_open(p_path, p_mode_flags);
    if (r_error) {
        *r_error = err;
    }
    if (err != OK) {
        return FileAccessRef();
    }
    return ret;
}

bool FileAccess::exists(const String &p_name) {
    PackedData *packs = PackedData::get_singleton();
    if (packs && packs->has_path(p_name)) {
        return true;
    }
    // Outside the packs the test is a real open that is closed again at once, so a file that
    // cannot be opened for reading counts as absent.
    return (bool)open(p_name, READ);
}

uint64_t FileAccess::get_modified_time(const String &p_file) {
    PackedData *packs = PackedData::get_singleton();
    if (packs && (packs->has_path(p_file) || packs->has_directory(p_file))) {
        return 0;
    }
    FileAccessRef fa = create_for_path(p_file);
    ERR_FAIL_COND_V_MSG(!fa, 0, "Cannot create FileAccess for path '" + p_file + "'.");
    return fa->_get_modified_time(p_file);
}

Error FileAccess::set_unix_permissions(const String &p_file, uint32_t p_permissions) {
    PackedData *packs = PackedData::get_singleton();
    // Refused before a handle is made, so a host file of the same path is not altered while a pack
    // supplies that path.
    if (packs && (packs->has_path(p_file) || packs->has_directory(p_file))) {
        return ERR_UNAVAILABLE;
    }
    FileAccessRef fa = create_for_path(p_file);
    ERR_FAIL_COND_V_MSG(!fa, ERR_CANT_CREATE, "Cannot create FileAccess for path '" + p_file + "'.");
    return fa->_set_unix_permissions(p_file, p_permissions);
}

// -- Path translation -----------------------------------------------------------------------------

String FileAccess::fix_path(const String &p_path) const {
    // Every occurrence is replaced, not only the prefix (the directory form replaces the first).
    String r_path = p_path.replace("\\", "/");

    switch (_access_type) {
    case ACCESS_RESOURCES: {
        String resource_path;
        if (get_project_resource_path(resource_path) && r_path.begins_with("res://")) {
            if (!resource_path.empty()) {
                return r_path.replace("res:/", resource_path);
            }
            return r_path.replace("res://", "");
        }
    } break;
    case ACCESS_USERDATA: {
        if (r_path.begins_with("user://")) {
            String data_dir = get_user_data_dir();
            if (!data_dir.empty()) {
                return r_path.replace("user:/", data_dir);
            }
            return r_path.replace("user://", "");
        }
    } break;
    case ACCESS_FILESYSTEM:
    case ACCESS_MAX:
        break;
    }
    return r_path;
}

// -- Numbers --------------------------------------------------------------------------------------

uint16_t FileAccess::get_16() {
    // Two separate statements fix the order of the reads; inside one expression C++ would not
    // settle which get_8 runs first.
    uint8_t a = get_8();
    uint8_t b = get_8();
    if (endian_swap) {
        SWAP(a, b);
    }
    return (uint16_t)(a | ((uint16_t)b << 8));
}

// Swapping at each level reverses the whole number. For the bytes 12 34 56 78 (hex) with
// endian_swap set, get_16 gives 0x1234 and 0x5678, and exchanging the halves gives 0x12345678.
// Without it the halves are 0x3412 and 0x7856, and the result is 0x78563412. The shifts make this
// independent of the host's byte order.
uint32_t FileAccess::get_32() {
    uint16_t lo = get_16();
    uint16_t hi = get_16();
    if (endian_swap) {
        SWAP(lo, hi);
    }
    return (uint32_t)lo | ((uint32_t)hi << 16);
}

uint64_t FileAccess::get_64() {
    uint32_t lo = get_32();
    uint32_t hi = get_32();
    if (endian_swap) {
        SWAP(lo, hi);
    }
    return (uint64_t)lo | ((uint64_t)hi << 32);
}

float FileAccess::get_float() {
    uint32_t bits = get_32();
    float value;
    // Copies the bit pattern: a cast would convert the number, and reading through a float pointer
    // would break the aliasing rules.
    memcpy(&value, &bits, sizeof(value));
    return value;
}

double FileAccess::get_double() {
    uint64_t bits = get_64();
    double value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

real_t FileAccess::get_real() {
    // Read as a 32-bit float whatever the width of real_t; store_real has to match.
    return get_float();
}

void FileAccess::store_16(uint16_t p_dest) {
    uint8_t a = p_dest & 0xFF;
    uint8_t b = p_dest >> 8;
    if (endian_swap) {
        SWAP(a, b);
    }
    store_8(a);
    store_8(b);
}

// Mirrors get_32: 0x12345678 is written as 78 56 34 12, or as 12 34 56 78 with endian_swap set.
// Nothing in the bytes records the setting, so reader and writer must agree on it.
void FileAccess::store_32(uint32_t p_dest) {
    uint16_t lo = p_dest & 0xFFFF;
    uint16_t hi = p_dest >> 16;
    if (endian_swap) {
        SWAP(lo, hi);
    }
    store_16(lo);
    store_16(hi);
}

void FileAccess::store_64(uint64_t p_dest) {
    uint32_t lo = p_dest & 0xFFFFFFFF;
    uint32_t hi = p_dest >> 32;
    if (endian_swap) {
        SWAP(lo, hi);
    }
    store_32(lo);
    store_32(hi);
}

void FileAccess::store_float(float p_dest) {
    uint32_t bits;
    memcpy(&bits, &p_dest, sizeof(bits));
    store_32(bits);
}

void FileAccess::store_double(double p_dest) {
    uint64_t bits;
    memcpy(&bits, &p_dest, sizeof(bits));
    store_64(bits);
}

void FileAccess::store_real(real_t p_real) {
    store_float(p_real);
}

// -- Text readers ---------------------------------------------------------------------------------

namespace {

// Bytes of one line or token: 256 on the stack, then the heap, each growth to the smallest power of
// two above the count so far. Stays below 2^31 bytes so that the UTF-8 decoder can take its length.
class ByteCollector {
    uint8_t stack_bytes[256];
    uint8_t *heap = nullptr;
    uint64_t capacity = sizeof(stack_bytes);
    uint64_t count = 0;

    // Runs when the storage is full. At a count of 256 the loop stops at 512; later full counts
    // are powers of two themselves, so each growth doubles. The largest capacity is 2^30, since a
    // count of 1073741824 is refused.
    bool _grow() {
        ERR_FAIL_COND_V_MSG(count >= (uint64_t)INT32_MAX / 2, false, "Line or token is too long to be read.");
        uint64_t new_capacity = 1;
        while (new_capacity <= count) {
            new_capacity <<= 1;
        }
        // The first growth passes null, so the stack bytes have to be copied by hand below. The
        // result goes into grown first: if it is null, heap still points at the old block and the
        // destructor frees it.
        uint8_t *grown = (uint8_t *)Memory::realloc_static(heap, new_capacity);
        ERR_FAIL_COND_V(!grown, false);
        if (!heap) {
            memcpy(grown, stack_bytes, count);
        }
        heap = grown;
        capacity = new_capacity;
        return true;
    }

public:
    // False when the bytes cannot be held (reported); the caller stops collecting.
    bool push(uint8_t p_byte) {
        if (count == capacity && !_grow()) {
            return false;
        }
        data()[count++] = p_byte;
        return true;
    }
    // The pointer holds only until the next push, which may move the bytes.
    uint8_t *data() { return heap ? heap : stack_bytes; }
    int size() const { return (int)count; }

    // The bytes decoded as UTF-8; what the decoder kept (empty) when they are malformed.
    String decode() {
        String s;
        if (count > 0) {
            s.parse_utf8((const char *)data(), (int)count);
        }
        return s;
    }

    ByteCollector() {}
    ByteCollector(const ByteCollector &) = delete;
    ByteCollector &operator=(const ByteCollector &) = delete;
    ~ByteCollector() {
        if (heap) {
            Memory::free_static(heap);
        }
    }
};

} // namespace

uint64_t FileAccess::get_buffer(uint8_t *p_dst, uint64_t p_length) {
    // As a uint64_t, -1 is the largest value, so callers detect a refused read by a count above
    // what they asked for, as get_pascal_string and _digest_file do. A null p_dst is accepted with
    // length 0, which an empty Vector may pass.
    ERR_FAIL_COND_V(!p_dst && p_length > 0, -1);

    uint64_t i = 0;
    for (i = 0; i < p_length && !eof_reached(); i++) {
        p_dst[i] = get_8();
    }
    return i;
}

String FileAccess::get_line() {
    ByteCollector line;
    uint8_t c = get_8();
    // The end shows only after a read has gone past it, so c is read first and used after the
    // test. The filler byte of that last read is not taken for data, and a last line without "\n"
    // is still returned.
    while (!eof_reached()) {
        if (c == '\n' || c == '\0') {
            break;
        }
        if (c != '\r' && !line.push(c)) {
            break;
        }
        c = get_8();
    }
    return line.decode();
}

String FileAccess::get_token() {
    ByteCollector token;
    uint8_t c = get_8();
    while (!eof_reached()) {
        // Separators before the token are skipped, and the one after it is consumed. c is
        // unsigned, so bytes from 128 up belong to the token and UTF-8 sequences stay whole.
        if (c <= ' ') {
            if (token.size() > 0) {
                break;
            }
        } else if (!token.push(c)) {
            break;
        }
        c = get_8();
    }
    return token.decode();
}

Vector<String> FileAccess::get_csv_line(const String &p_delim) {
    ERR_FAIL_COND_V_MSG(p_delim.length() != 1, Vector<String>(),
                        "Only single character delimiters are supported to parse CSV lines.");
    ERR_FAIL_COND_V_MSG(p_delim[0] == '"', Vector<String>(),
                        "The double quotation mark character (\") is not supported as a delimiter for CSV lines.");

    // A record goes on over line breaks while a quoted field is open (an odd count of quotes so
    // far), and ends at the end of the file even with a quote still open.
    String l;
    int quote_count = 0;
    do {
        if (eof_reached()) {
            break;
        }
        String line = get_line();
        // get_line drops the line break, so it is put back here: inside a quoted field it belongs
        // to the value. The one after the last line is cut off below. An escaped quote counts as
        // two and leaves the parity as it was.
        l += line + "\n";
        for (int i = 0; i < line.length(); i++) {
            if (line[i] == '"') {
                quote_count++;
            }
        }
    } while (quote_count % 2);
    if (!l.empty()) {
        l = l.substr(0, l.length() - 1);
    }

    Vector<String> strings;
    bool in_quote = false;
    String current;
    const CharType delim = p_delim[0];
    for (int i = 0; i < l.length(); i++) {
        CharType c = l[i];
        if (!in_quote && c == delim) {
            strings.push_back(current);
            current = String();
        } else if (c == '"') {
            // Two quotes in a row inside a quoted field stand for one, and i skips the second. The
            // record a,"b ""c"", d" gives the fields a and b "c", d.
            if (in_quote && l[i + 1] == '"') {
                current += (CharType)'"';
                i++;
            } else {
                in_quote = !in_quote;
            }
        } else {
            current += c;
        }
    }
    // The last field has no delimiter after it, so it is added here. A trailing delimiter
    // therefore gives an empty last field, and a blank line gives one empty field.
    strings.push_back(current);
    return strings;
}

String FileAccess::get_pascal_string() {
    uint32_t sl = get_32();

    // The length comes from the file: it must fit in what is left before anything is allocated.
    const uint64_t pos = get_position();
    const uint64_t len = get_len();
    const uint64_t remaining = pos < len ? len - pos : 0;
    ERR_FAIL_COND_V_MSG((uint64_t)sl > remaining, String(),
                        "String length " + itos(sl) + " runs past the end of the file (" + itos(remaining) +
                            " bytes left).");
    // The buffer needs sl + 1 bytes, and that sum has to fit in an int.
    ERR_FAIL_COND_V((uint64_t)sl >= (uint64_t)INT32_MAX, String());

    CharString cs;
    ERR_FAIL_COND_V(cs.resize((int)sl + 1) != OK, String());
    uint64_t got = get_buffer((uint8_t *)cs.ptrw(), sl);
    if (got > sl) {
        got = 0; // the variant refused the read
    }
    // The terminator follows the bytes really read, so a short read gives a shorter text and no
    // leftover memory.
    cs.ptrw()[got] = 0;

    String ret;
    ret.parse_utf8(cs.ptr());
    return ret;
}

String FileAccess::get_as_utf8_string() {
    const uint64_t len = get_len();
    ERR_FAIL_COND_V_MSG(len >= (uint64_t)INT32_MAX, String(), "File is too large to be read as text.");

    Vector<uint8_t> source;
    ERR_FAIL_COND_V(source.resize((int)len + 1) != OK, String());
    uint8_t *w = source.ptrw();

    uint64_t r = get_buffer(w, len);
    ERR_FAIL_COND_V(r != len, String());
    w[len] = 0;

    String s;
    if (s.parse_utf8((const char *)w)) {
        return String();
    }
    return s;
}

// -- Writers --------------------------------------------------------------------------------------

void FileAccess::store_buffer(const uint8_t *p_src, uint64_t p_length) {
    ERR_FAIL_COND(!p_src && p_length > 0);
    for (uint64_t i = 0; i < p_length; i++) {
        store_8(p_src[i]);
    }
}

void FileAccess::store_string(const String &p_string) {
    if (p_string.length() == 0) {
        return;
    }
    CharString cs = p_string.utf8();
    store_buffer((const uint8_t *)cs.ptr(), cs.length());
}

void FileAccess::store_line(const String &p_line) {
    store_string(p_line);
    store_8('\n');
}

void FileAccess::store_csv_line(const Vector<String> &p_values, const String &p_delim) {
    ERR_FAIL_COND(p_delim.length() != 1);

    String line;
    const int size = p_values.size();
    for (int i = 0; i < size; ++i) {
        String value = p_values[i];
        // Inner quotes are doubled before the outer pair is added, or the outer pair would be
        // doubled too. The values a and say "hi" give a,"say ""hi""", which get_csv_line turns
        // back into the same two.
        if (value.find("\"") != -1 || value.find(p_delim) != -1 || value.find("\n") != -1) {
            value = "\"" + value.replace("\"", "\"\"") + "\"";
        }
        if (i < size - 1) {
            value += p_delim;
        }
        line += value;
    }
    store_line(line);
}

void FileAccess::store_pascal_string(const String &p_string) {
    CharString cs = p_string.utf8();
    // The length counts UTF-8 bytes, not characters: "é" is written as 2 and then two bytes.
    store_32((uint32_t)cs.length());
    store_buffer((const uint8_t *)cs.ptr(), cs.length());
}

// -- Whole-file operations ------------------------------------------------------------------------

Vector<uint8_t> FileAccess::get_file_as_array(const String &p_path) {
    FileAccessRef f = open(p_path, READ);
    if (!f) {
        ERR_FAIL_V_MSG(Vector<uint8_t>(), "Can't open file from path '" + p_path + "'.");
    }

    Vector<uint8_t> data;
    const uint64_t len = f->get_len();
    if (len >= (uint64_t)INT32_MAX || data.resize((int)len) != OK) {
        ERR_FAIL_V_MSG(Vector<uint8_t>(), "File '" + p_path + "' is too large to be read into memory.");
    }
    // A short read (the file shrank, or the read failed) would leave bytes that are not the file's.
    const uint64_t r = f->get_buffer(data.ptrw(), len);
    ERR_FAIL_COND_V_MSG(r != len, Vector<uint8_t>(), "Can't read the whole file from path '" + p_path + "'.");
    return data;
}

namespace {

// Feeds a whole file to a digest through one stack buffer. False when the file does not open or a
// read goes wrong; the digest is then not to be used.
template <class Update> bool _digest_file(const String &p_file, Update p_update) {
    FileAccessRef f = FileAccess::open(p_file, FileAccess::READ);
    if (!f) {
        return false;
    }
    static const uint64_t CHUNK_SIZE = 32768;
    uint8_t step[CHUNK_SIZE];
    bool ok = true;
    while (true) {
        uint64_t br = f->get_buffer(step, CHUNK_SIZE);
        if (br > CHUNK_SIZE) {
            ok = false; // the variant refused the read
            break;
        }
        if (br > 0) {
            p_update(step, (size_t)br);
        }
        // A read below 4096 bytes is taken as the last. When the variant returns what is left, a
        // file of 40000 bytes comes as 32768, then 7232, which is not below the limit, then 0,
        // which ends the loop without an update.
        if (br < 4096) {
            break;
        }
    }
    return ok;
}

} // namespace

String FileAccess::get_md5(const String &p_file) {
    mbedtls_md5_context ctx;
    mbedtls_md5_init(&ctx);
    mbedtls_md5_starts_ret(&ctx);
    bool ok = _digest_file(
        p_file, [&ctx](const uint8_t *p_data, size_t p_len) { mbedtls_md5_update_ret(&ctx, p_data, p_len); });
    // Finish and free run even when the file did not open, so the context is released either way;
    // ok decides whether the hash is used.
    uint8_t hash[16];
    mbedtls_md5_finish_ret(&ctx, hash);
    mbedtls_md5_free(&ctx);
    return ok ? String::hex_encode_buffer(hash, 16) : String();
}

String FileAccess::get_sha256(const String &p_file) {
    mbedtls_sha256_context ctx;
    mbedtls_sha256_init(&ctx);
    // The 0 selects SHA-256; 1 would select SHA-224.
    mbedtls_sha256_starts_ret(&ctx, 0);
    bool ok = _digest_file(
        p_file, [&ctx](const uint8_t *p_data, size_t p_len) { mbedtls_sha256_update_ret(&ctx, p_data, p_len); });
    uint8_t hash[32];
    mbedtls_sha256_finish_ret(&ctx, hash);
    mbedtls_sha256_free(&ctx);
    return ok ? String::hex_encode_buffer(hash, 32) : String();
}
