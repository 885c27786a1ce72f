/*
 * Reads, rewrites and writes resources in a binary format: a header, a string table, a table of
 * external resources, a table of internal ones with their offsets, then one record of properties
 * per internal resource. Loading reads the tables in open and then handles one external or
 * internal resource per poll, the main one last. Saving first walks the values to collect strings
 * and resources, then builds the whole file in memory and fills in the offsets. Renaming copies a
 * file and changes just the external table and the offsets. The reading and writing of values
 * mirror each other code by code.
 */
#include "core/io/resource_format_binary.h"

#include <cstring>

#include "core/config/project_settings.h"
#include "core/io/dir_access.h"
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_memory.h"
#include "core/image.h"
#include "core/io/safe_save.h"
#include "core/object/class_db.h"
#include "core/variant/variant_parser.h"
#include "core/version.h"

// Sections: value codes; reading (header, stages, values); the format loader's queries; dependency
// renaming; saving (the walk, values, the file).

namespace {

// The value codes of this format; not the engine's Variant type numbers.
enum {
    // These numbers are stored in files, so changing one makes existing files unreadable.
    // VARIANT_IMAGE is only read here: write_variant has no case that produces it.
    VARIANT_NIL = 1,
    VARIANT_BOOL = 2,
    VARIANT_INT = 3,
    VARIANT_REAL = 4,
    VARIANT_STRING = 5,
    VARIANT_VECTOR2 = 10,
    VARIANT_RECT2 = 11,
    VARIANT_VECTOR3 = 12,
    VARIANT_PLANE = 13,
    VARIANT_QUAT = 14,
    VARIANT_AABB = 15,
    VARIANT_MATRIX3 = 16,
    VARIANT_TRANSFORM = 17,
    VARIANT_MATRIX32 = 18,
    VARIANT_COLOR = 20,
    VARIANT_IMAGE = 21,
    VARIANT_NODE_PATH = 22,
    VARIANT_RID = 23,
    VARIANT_OBJECT = 24,
    VARIANT_DICTIONARY = 26,
    VARIANT_ARRAY = 30,
    VARIANT_RAW_ARRAY = 31,
    VARIANT_INT_ARRAY = 32,
    VARIANT_REAL_ARRAY = 33,
    VARIANT_STRING_ARRAY = 34,
    VARIANT_VECTOR3_ARRAY = 35,
    VARIANT_COLOR_ARRAY = 36,
    VARIANT_VECTOR2_ARRAY = 37,
    VARIANT_INT64 = 40,
    VARIANT_DOUBLE = 41,
};

// Comes right after the VARIANT_IMAGE code. The raw form puts width, height, mipmap flag and
// format before the data length; the packed forms have just the length and the data.
enum {
    IMAGE_ENCODING_EMPTY = 0,
    IMAGE_ENCODING_RAW = 1,
    IMAGE_ENCODING_LOSSLESS = 2,
    IMAGE_ENCODING_LOSSY = 3,
};

// Comes right after the VARIANT_OBJECT code. The saver writes the empty, internal and index kinds;
// the kind with its type and path inline is read but not written.
enum {
    OBJECT_EMPTY = 0,
    OBJECT_EXTERNAL_RESOURCE = 1,
    OBJECT_INTERNAL_RESOURCE = 2,
    OBJECT_EXTERNAL_RESOURCE_INDEX = 3,
};

// The format version this code writes and the newest it reads; the engine version it writes.
constexpr uint32_t FORMAT_VERSION = 3;
constexpr uint32_t WRITTEN_ENGINE_MAJOR = 3;
constexpr uint32_t WRITTEN_ENGINE_MINOR = 5;
const char *const SUPPORTED_VERSION_TEXT = "3.5";
// Part of the layout: open, rename_dependencies and save each step over this many words, and must
// agree on the number or everything after them shifts.
constexpr uint32_t RESERVED_FIELDS = 14;

String localize(const String &p_path) {
    const ProjectSettings *settings = ProjectSettings::get_singleton();
    return settings ? settings->localize_path(p_path) : p_path;
}

// Bytes left after the position; 0 when a read already ran past the end.
uint64_t bytes_left(const FileAccess *p_f) {
    const uint64_t len = p_f->get_len();
    const uint64_t pos = p_f->get_position();
    // The lengths are unsigned, so a plain subtraction past the end would wrap to a huge number
    // and let every bound check pass.
    return pos < len ? len - pos : 0;
}

// Byte-swaps p_count words of p_word_size bytes in place.
void swap_words(uint8_t *p_data, uint64_t p_count, uint32_t p_word_size) {
    for (uint64_t i = 0; i < p_count; i++) {
        uint8_t *word = p_data + i * p_word_size;
        // Swaps from both ends towards the middle: the bytes 1 2 3 4 become 4 2 3 1 and then 4 3 2
        // 1, where a and b have met.
        for (uint32_t a = 0, b = p_word_size - 1; a < b; a++, b--) {
            const uint8_t t = word[a];
            word[a] = word[b];
            word[b] = t;
        }
    }
}

// The whole of a plain file, read once: every later read is a copy from memory, and the length and
// position queries that bound the reads cost nothing.
class MemoryReadFile : public FileAccessMemory {
public:
    // open attaches the base class to this block, so it must not be resized once that is done.
    Vector<uint8_t> bytes;

    // A short read gives 0, which looks like a stored 0. The callers depend on their bound checks
    // and on eof_reached to tell the two apart.
    uint32_t get_32() override {
        uint32_t v = 0;
        if (FileAccessMemory::get_buffer((uint8_t *)&v, 4) != 4) {
            return 0;
        }
        return get_endian_swap() ? __builtin_bswap32(v) : v;
    }
    uint64_t get_64() override {
        uint64_t v = 0;
        if (FileAccessMemory::get_buffer((uint8_t *)&v, 8) != 8) {
            return 0;
        }
        return get_endian_swap() ? __builtin_bswap64(v) : v;
    }
    float get_float() override {
        // The byte order is put right on the integer bits before they become a float. Naming the
        // class calls this version directly, without a virtual call.
        const uint32_t bits = MemoryReadFile::get_32();
        float f;
        memcpy(&f, &bits, 4);
        return f;
    }
    double get_double() override {
        const uint64_t bits = MemoryReadFile::get_64();
        double d;
        memcpy(&d, &bits, 8);
        return d;
    }
};

// A file written into memory and handed to the real file in one write: the saver seeks back to fill
// in offsets, and small writes cost no system call.
class MemoryWriteFile : public FileAccess {
    // Where the next write goes. It lies inside the content while the saver fills in offsets, and
    // at its end otherwise.
    uint64_t pos = 0;
    bool failed = false; // a write could not grow the buffer: the content is incomplete

protected:
    uint32_t _get_unix_permissions(const String &) override { return 0; }
    Error _set_unix_permissions(const String &, uint32_t) override { return ERR_UNAVAILABLE; }
    Error _open(const String &, int) override { return ERR_UNAVAILABLE; }
    uint64_t _get_modified_time(const String &) override { return 0; }

public:
    Vector<uint8_t> bytes;

    void close() override {}
    bool is_open() const override { return true; }
    void seek(uint64_t p_position) override { pos = p_position; }
    void seek_end(int64_t p_position = 0) override { pos = bytes.size() + p_position; }
    uint64_t get_position() const override { return pos; }
    uint64_t get_len() const override { return bytes.size(); }
    bool eof_reached() const override { return false; }
    uint8_t get_8() override { return 0; }
    // The failure stays set and later writes are ignored, so asking once, when the content is
    // complete, covers all of them.
    Error get_error() const override { return failed ? ERR_FILE_CANT_WRITE : OK; }
    void flush() override {}
    bool file_exists(const String &) override { return false; }

    void store_buffer(const uint8_t *p_src, uint64_t p_length) override {
        if (p_length == 0 || failed) {
            return;
        }
        // Grows within the vector's capacity, doubled as needed; past what one vector holds the
        // save fails instead of writing beyond the block.
        if (p_length > (uint64_t)INT32_MAX || pos > (uint64_t)INT32_MAX - p_length) {
            failed = true;
            return;
        }
        // Grows only when the write passes the present end. Filling in an 8-byte offset at 100 in
        // a content of 5000 bytes overwrites in place and the length stays 5000.
        if (pos + p_length > (uint64_t)bytes.size() && bytes.resize((int)(pos + p_length)) != OK) {
            failed = true;
            return;
        }
        memcpy(bytes.ptrw() + pos, p_src, p_length);
        pos += p_length;
    }
    void store_8(uint8_t p_byte) override { store_buffer(&p_byte, 1); }
    void store_16(uint16_t p_value) override {
        if (get_endian_swap()) {
            p_value = __builtin_bswap16(p_value);
        }
        store_buffer((const uint8_t *)&p_value, 2);
    }
    void store_32(uint32_t p_value) override {
        if (get_endian_swap()) {
            p_value = __builtin_bswap32(p_value);
        }
        store_buffer((const uint8_t *)&p_value, 4);
    }
    void store_64(uint64_t p_value) override {
        if (get_endian_swap()) {
            p_value = __builtin_bswap64(p_value);
        }
        store_buffer((const uint8_t *)&p_value, 8);
    }
};

// Puts content built in memory in p_path's place in one safe save: a failed write leaves the old
// file as it was. A compressed file ("RSCC") saves itself that way at close.
Error write_file_safely(const String &p_path, bool p_compressed, const MemoryWriteFile &p_content) {
    // Checked before anything is opened, so a content that was cut short never reaches the target.
    ERR_FAIL_COND_V_MSG(p_content.get_error() != OK, ERR_OUT_OF_MEMORY,
                        "Cannot build the content of '" + p_path + "' in memory.");
    Error err = OK;
    SafeSave save(p_path); // opened only for an uncompressed file
    FileAccessRef out;
    if (p_compressed) {
        FileAccessCompressed *fac = memnew(FileAccessCompressed);
        fac->configure("RSCC");
        err = fac->reopen(p_path, FileAccess::WRITE);
        if (err != OK) {
            // The access was not yet given to out, so it has to be freed by hand on this path.
            memdelete(fac);
        } else {
            out.reset(fac);
        }
    } else {
        out = save.open(&err);
        if (!out && err == OK) {
            err = ERR_CANT_CREATE;
        }
    }
    ERR_FAIL_COND_V_MSG(err != OK, err, "Cannot create file '" + p_path + "'.");
    out->store_buffer(p_content.bytes.ptr(), p_content.bytes.size());
    Error write_error = out->get_error();
    // ERR_FILE_EOF does not count as a write failure, neither here nor after the close.
    if (write_error == OK || write_error == ERR_FILE_EOF) {
        out->close(); // the compressed access writes, and puts in place, its content here
        write_error = out->get_error();
    }
    // The file is let go before commit puts it in the target's place.
    out.reset();
    if (write_error != OK && write_error != ERR_FILE_EOF) {
        return ERR_CANT_CREATE; // the temporary file goes with the SafeSave
    }
    if (!p_compressed && save.commit() != OK) {
        return ERR_CANT_CREATE;
    }
    return OK;
}

} // namespace

// -- Reading --------------------------------------------------------------------------------------------

uint64_t ResourceInteractiveLoaderBinary::_remaining() const {
    // The stream is null after a failed open and once the main resource is loaded; nothing is left
    // to read then.
    if (!stream) {
        return 0;
    }
    const uint64_t len = stream->get_len();
    const uint64_t pos = stream->get_position();
    return pos < len ? len - pos : 0;
}

String ResourceInteractiveLoaderBinary::_read_unicode_string() {
    const uint32_t len = stream->get_32();
    if (len == 0) {
        return String();
    }
    // Tested before the buffer grows, so a wrong length cannot cause a large allocation: a length
    // of 1,000,000 with 200 bytes left is refused here.
    if (len > _remaining()) {
        error = ERR_FILE_CORRUPT;
        ERR_FAIL_V_MSG(String(), "String length " + itos(len) + " runs past the end of file: " + local_path + ".");
    }
    // One buffer serves all strings and names of the file. It only grows, so a short string after
    // a long one needs no allocation.
    if (string_buffer.size() < (int)len && string_buffer.resize(len) != OK) {
        error = ERR_OUT_OF_MEMORY; // reported by the buffer
        return String();
    }
    char *buffer = string_buffer.ptrw();
    stream->get_buffer((uint8_t *)buffer, len);
    // The stored length counts the closing NUL, and the text ends at the first one: "abc" is
    // stored with length 4 and comes back as 3 characters. Data without a NUL is still bounded by
    // len.
    return String::utf8(buffer, (int)strnlen(buffer, len));
}

StringName ResourceInteractiveLoaderBinary::_read_name() {
    const uint32_t id = stream->get_32();
    // The top bit tells the two forms apart. 0x80000004 announces a name of 4 bytes that follows
    // here, while 7 is an index into the string table read by open.
    if (id & 0x80000000) {
        const uint32_t len = id & 0x7FFFFFFF;
        if (len == 0) {
            return StringName();
        }
        if (len > _remaining()) {
            error = ERR_FILE_CORRUPT;
            ERR_FAIL_V_MSG(StringName(), "Name length runs past the end of file: " + local_path + ".");
        }
        if (string_buffer.size() < (int)len && string_buffer.resize(len) != OK) {
            error = ERR_OUT_OF_MEMORY; // reported by the buffer
            return StringName();
        }
        char *buffer = string_buffer.ptrw();
        stream->get_buffer((uint8_t *)buffer, len);
        return StringName(String::utf8(buffer, (int)strnlen(buffer, len)));
    }
    if (id >= (uint32_t)string_table.size()) {
        error = ERR_FILE_CORRUPT;
        ERR_FAIL_V_MSG(StringName(), "String table index " + itos(id) + " is out of range in file: " + local_path +
                                         ".");
    }
    return string_table[id];
}

String ResourceInteractiveLoaderBinary::_resolve_relative(const String &p_path) const {
    if (p_path.find("://") == -1 && p_path.is_rel_path()) {
        return localize(resource_path.get_base_dir().plus_file(p_path).simplify_path());
    }
    return p_path;
}

// Takes the file over, reads the header and the three tables, and leaves the records for poll. On
// failure error is set and the stream is gone, so a poll that follows returns the error without
// touching the stream.
void ResourceInteractiveLoaderBinary::open(FileAccessRef &&p_file) {
    stream = std::move(p_file);
    error = OK;

    uint8_t header[4];
    stream->get_buffer(header, 4);
    if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
        FileAccessCompressed *fac = memnew(FileAccessCompressed);
        fac->configure("RSCC");
        FileAccess *base = stream.ptr();
        error = fac->open_after_magic(base);
        if (error != OK) {
            // On failure the compressed access is freed first and the base file after it, since
            // stream still owns the base until the release below.
            memdelete(fac);
            stream.reset();
            ERR_FAIL_MSG("Failed to open binary resource file: " + local_path + ".");
        }
        (void)stream.release(); // the compressed access owns the base file now
        stream.reset(fac);
    } else if (header[0] != 'R' || header[1] != 'S' || header[2] != 'R' || header[3] != 'C') {
        error = ERR_FILE_UNRECOGNIZED;
        stream.reset();
        ERR_FAIL_MSG("Unrecognized binary resource file: " + local_path + ".");
    } else {
        // Read whole: the stages then seek and read in memory.
        const uint64_t len = stream->get_len();
        // A file too large for memory is read from the stream as it is.
        MemoryReadFile *memory = len < (uint64_t)INT32_MAX ? memnew(MemoryReadFile) : nullptr;
        if (memory && memory->bytes.resize(len) != OK) {
            memdelete(memory);
            memory = nullptr;
        }
        if (memory) {
            // Read again from the very start, magic included, because the record offsets in a
            // plain file count from there.
            stream->seek(0);
            uint64_t got = stream->get_buffer(memory->bytes.ptrw(), len);
            if (got > len) {
                got = 0; // a read the file refused gives no bytes, not the buffer's length
            }
            (void)memory->bytes.resize(got); // a private buffer shrinks in place
            (void)memory->open_custom(memory->bytes.ptr(), got); // attaching a buffer cannot fail
            // Past the magic, where the stream stood before it was replaced.
            memory->seek(4);
            stream.reset(memory);
        }
    }

    // Read before the byte order is known, so only zero or not zero counts: a 1 in the other order
    // reads as 0x01000000 and still means big-endian. The swap must be set before the version
    // words are read.
    const bool big_endian = stream->get_32();
    stream->get_32(); // use_real64: reals are always 32-bit here
    stream->set_endian_swap(big_endian);

    const uint32_t ver_major = stream->get_32();
    const uint32_t ver_minor = stream->get_32();
    format_version = stream->get_32();
    // Only the major engine number is compared. With 3 as the written major, a file from engine
    // 3.9 is accepted and one from 4.0 refused; the minor number serves the message alone.
    if (format_version > FORMAT_VERSION || ver_major > WRITTEN_ENGINE_MAJOR) {
        stream.reset();
        error = ERR_FILE_UNRECOGNIZED;
        ERR_FAIL_MSG(vformat("File '%s' can't be loaded, as it uses a format version (%d) or engine version "
                             "(%d.%d) which are not supported by your engine version (%s).",
                             local_path, format_version, ver_major, ver_minor, SUPPORTED_VERSION_TEXT));
    }

    type = _read_unicode_string();
    import_metadata_offset = stream->get_64();
    for (uint32_t i = 0; i < RESERVED_FIELDS; i++) {
        stream->get_32();
    }

    // Each table entry takes at least 4 bytes per string and 8 per offset: a count the rest of the
    // stream cannot hold is refused before anything is allocated.
    const uint32_t string_count = stream->get_32();
    // The product is taken in 64 bits, since a count near the 32-bit limit times 4 would wrap to a
    // small number and pass.
    if (error == OK && (uint64_t)string_count * 4 > _remaining()) {
        error = ERR_FILE_CORRUPT;
    }
    if (error == OK && string_table.resize(string_count) != OK) {
        error = ERR_OUT_OF_MEMORY; // reported by the table
    }
    if (error == OK) {
        for (uint32_t i = 0; i < string_count && error == OK; i++) {
            string_table.write[i] = _read_unicode_string();
        }
    }

    // After an error the remaining counts are taken as 0, so the later tables are skipped and
    // control falls through to the one failure exit at the end.
    const uint32_t external_count = error == OK ? stream->get_32() : 0;
    if (error == OK && (uint64_t)external_count * 8 > _remaining()) {
        error = ERR_FILE_CORRUPT;
    }
    if (error == OK && external_resources.resize(external_count) != OK) {
        error = ERR_OUT_OF_MEMORY; // reported by the table
    }
    if (error == OK) {
        for (uint32_t i = 0; i < external_count && error == OK; i++) {
            ExternalResource &entry = external_resources.write[i];
            entry.type = _read_unicode_string();
            entry.path = _read_unicode_string();
        }
    }

    const uint32_t internal_count = error == OK ? stream->get_32() : 0;
    // An entry is at least 12 bytes: the 4 of its path's length and the 8 of its offset.
    if (error == OK && (uint64_t)internal_count * 12 > _remaining()) {
        error = ERR_FILE_CORRUPT;
    }
    if (error == OK && internal_resources.resize(internal_count) != OK) {
        error = ERR_OUT_OF_MEMORY; // reported by the table
    }
    if (error == OK) {
        for (uint32_t i = 0; i < internal_count && error == OK; i++) {
            InternalResource &entry = internal_resources.write[i];
            entry.path = _read_unicode_string();
            entry.offset = stream->get_64();
        }
    }

    if (error == OK && internal_count == 0) {
        error = ERR_FILE_CORRUPT; // no main resource
    }
    if (error != OK || stream->eof_reached()) {
        error = ERR_FILE_CORRUPT;
        stream.reset();
        ERR_FAIL_MSG("Premature end of file (EOF): " + local_path + ".");
    }
}

// Does one stage per call: first each external resource, then each internal one. With 2 externals
// and 3 internals, stages 0 and 1 load dependencies, 2 and 3 read sub-resources, and 4 reads the
// main resource. A caller repeats the call until it returns something other than OK.
Error ResourceInteractiveLoaderBinary::poll() {
    if (error != OK) {
        return error;
    }

    const int s = stage;
    if (s < external_resources.size()) {
        String path = _resolve_relative(external_resources[s].path);
        // The remaps are looked up by full path, so the relative form has to be resolved first.
        if (const Map<String, String>::Element *remapped = path_remaps.find(path)) {
            path = remapped->get();
        }
        Ref<Resource> res = ResourceLoader::load(path, external_resources[s].type);
        if (res.is_valid()) {
            // Holding a reference keeps the dependency alive until the records that name it have
            // been parsed. A missing one, when loading is not set to abort, is passed over and the
            // stage still moves on.
            resource_cache.push_back(res);
        } else if (ResourceLoader::aborts_on_missing_resources()) {
            error = ERR_FILE_MISSING_DEPENDENCIES;
            ERR_FAIL_V_MSG(error, "Can't load dependency: " + path + ".");
        }
        stage++;
        return error;
    }

    const int s_internal = s - external_resources.size();
    if (s_internal >= internal_resources.size()) {
        error = ERR_BUG;
        ERR_FAIL_COND_V(s_internal >= internal_resources.size(), error);
    }

    // The main resource is the last in the table, because the saver puts a resource after the ones
    // it contains.
    const bool main = s_internal == internal_resources.size() - 1;
    String path;
    int subindex = 0;
    if (main) {
        // When another live resource already has this path the new one stays pathless, since
        // set_path would refuse the path with a report.
        path = ResourceCache::has(resource_path) ? String() : resource_path;
    } else {
        path = internal_resources[s_internal].path;
        if (path.begins_with("local://")) {
            path = path.replace_first("local://", "");
            subindex = path.to_int();
            path = resource_path + "::" + path;
        }
        if (ResourceCache::has(path)) {
            // Already in memory (an earlier load of the same file): kept, not read again.
            stage++;
            return error;
        }
    }

    const uint64_t offset = internal_resources[s_internal].offset;
    // Checks just where the record starts; the reads that follow check their own lengths.
    if (offset > stream->get_len()) {
        error = ERR_FILE_CORRUPT;
        ERR_FAIL_V_MSG(error, local_path + ": resource record offset runs past the end of the file.");
    }
    stream->seek(offset);

    const String t = _read_unicode_string();
    if (error != OK) {
        return error;
    }
    Object *obj = ClassDB::instance(t);
    if (!obj) {
        error = ERR_FILE_CORRUPT;
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, local_path + ":Resource of unrecognized type in file: " + t + ".");
    }
    Resource *r = Object::cast_to<Resource>(obj);
    if (!r) {
        const String obj_class = obj->get_class();
        error = ERR_FILE_CORRUPT;
        // No reference holds the object yet, so it is deleted by hand. Its class name was copied
        // first for the message.
        memdelete(obj);
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT,
                       local_path + ":Resource type in resource field not a resource, type is: " + obj_class + ".");
    }

    Ref<Resource> res(r);
    // The path is set before the properties are read, which puts a sub-resource into the cache
    // where the later records that refer to it will look.
    r->set_path(path);
    r->set_subindex(subindex);

    const uint32_t property_count = stream->get_32();
    // A property takes at least 8 bytes, 4 for its name and 4 for the code of its value.
    if ((uint64_t)property_count * 8 > _remaining()) {
        error = ERR_FILE_CORRUPT;
        ERR_FAIL_V_MSG(error, local_path + ": property count runs past the end of the file.");
    }
    for (uint32_t i = 0; i < property_count; i++) {
        const StringName name = _read_name();
        // _read_name also answers an empty name when it fails, so this one test covers both a
        // nameless property and a broken one.
        if (name == StringName()) {
            error = ERR_FILE_CORRUPT;
            ERR_FAIL_V(ERR_FILE_CORRUPT);
        }
        Variant value;
        error = parse_variant(value);
        if (error != OK) {
            return error;
        }
        res->set(name, value);
    }
    // Reads past the end give zeros instead of failing, so a cut file may only show itself here.
    if (stream->eof_reached()) {
        error = ERR_FILE_CORRUPT;
        ERR_FAIL_V_MSG(error, "Premature end of file (EOF): " + local_path + ".");
    }

    stage++;
    resource_cache.push_back(res);
    if (main) {
        stream.reset();
        resource = res;
        resource->set_locale_remapped(translation_remapped);
        // This call still answers OK; the next one returns ERR_FILE_EOF, which is how a finished
        // load is told from a failed one. rename_dependencies tests for exactly that value.
        error = ERR_FILE_EOF;
    } else {
        error = OK;
    }
    return OK;
}

Error ResourceInteractiveLoaderBinary::_read_pool_block(uint8_t *p_dst, uint32_t p_count, uint32_t p_element_size,
                                                        uint32_t p_word_size) {
    const uint64_t bytes = (uint64_t)p_count * p_element_size;
    stream->get_buffer(p_dst, bytes);
    // The writer stores each word in the file's byte order; a big-endian file is turned back here.
    if (stream->get_endian_swap()) {
        // The swap goes by words, not by elements: a Vector3 of 12 bytes is turned round as three
        // words of 4, which keeps x, y and z in their places.
        swap_words(p_dst, bytes / p_word_size, p_word_size);
    }
    return OK;
}

// Reads a code and then the payload that belongs to it, calling itself for the contents of arrays
// and dictionaries. Failures come by two ways: as the return value from this function, and through
// the error member from the string and name readers. Both have to be checked before a value is
// used.
Error ResourceInteractiveLoaderBinary::_parse_variant(Variant &r_v, int p_depth) {
    if (p_depth > MAX_RECURSION_DEPTH) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Values nest too deeply in file: " + local_path + ".");
    }
    if (_remaining() < 4) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Premature end of file (EOF): " + local_path + ".");
    }
    const uint32_t code = stream->get_32();

    // Fixed-size payloads: refused at once when the stream cannot hold them.
    uint32_t fixed = 0;
    // The cases listed here read their payload below without any further check. A transform, for
    // example, is 12 floats of 4 bytes, so 48. Codes that are not listed keep 0 and have to test
    // their own sizes.
    switch (code) {
        case VARIANT_BOOL:
        case VARIANT_INT:
        case VARIANT_REAL:
        case VARIANT_RID:
            fixed = 4;
            break;
        case VARIANT_INT64:
        case VARIANT_DOUBLE:
        case VARIANT_VECTOR2:
            fixed = 8;
            break;
        case VARIANT_VECTOR3:
            fixed = 12;
            break;
        case VARIANT_RECT2:
        case VARIANT_PLANE:
        case VARIANT_QUAT:
        case VARIANT_COLOR:
            fixed = 16;
            break;
        case VARIANT_AABB:
        case VARIANT_MATRIX32:
            fixed = 24;
            break;
        case VARIANT_MATRIX3:
            fixed = 36;
            break;
        case VARIANT_TRANSFORM:
            fixed = 48;
            break;
        default:
            break;
    }
    if (fixed > _remaining()) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Premature end of file (EOF): " + local_path + ".");
    }

    switch (code) {
        case VARIANT_NIL: {
            r_v = Variant();
        } break;
        case VARIANT_BOOL: {
            r_v = bool(stream->get_32());
        } break;
        case VARIANT_INT: {
            // The step through int32_t keeps the sign: 0xFFFFFFFF becomes -1 and not 4294967295.
            r_v = (int64_t)(int32_t)stream->get_32();
        } break;
        case VARIANT_INT64: {
            r_v = (int64_t)stream->get_64();
        } break;
        case VARIANT_REAL: {
            r_v = stream->get_float();
        } break;
        case VARIANT_DOUBLE: {
            r_v = stream->get_double();
        } break;
        case VARIANT_STRING: {
            r_v = _read_unicode_string();
        } break;
        case VARIANT_VECTOR2: {
            Vector2 v;
            v.x = stream->get_float();
            v.y = stream->get_float();
            r_v = v;
        } break;
        case VARIANT_RECT2: {
            Rect2 v;
            v.position.x = stream->get_float();
            v.position.y = stream->get_float();
            v.size.x = stream->get_float();
            v.size.y = stream->get_float();
            r_v = v;
        } break;
        case VARIANT_VECTOR3: {
            Vector3 v;
            v.x = stream->get_float();
            v.y = stream->get_float();
            v.z = stream->get_float();
            r_v = v;
        } break;
        case VARIANT_PLANE: {
            Plane v;
            v.normal.x = stream->get_float();
            v.normal.y = stream->get_float();
            v.normal.z = stream->get_float();
            v.d = stream->get_float();
            r_v = v;
        } break;
        case VARIANT_QUAT: {
            Quat v;
            v.x = stream->get_float();
            v.y = stream->get_float();
            v.z = stream->get_float();
            v.w = stream->get_float();
            r_v = v;
        } break;
        case VARIANT_AABB: {
            AABB v;
            v.position.x = stream->get_float();
            v.position.y = stream->get_float();
            v.position.z = stream->get_float();
            v.size.x = stream->get_float();
            v.size.y = stream->get_float();
            v.size.z = stream->get_float();
            r_v = v;
        } break;
        case VARIANT_MATRIX32: {
            // Six floats, in the order in which write_variant's loop stores them.
            Transform2D v;
            v.elements[0].x = stream->get_float();
            v.elements[0].y = stream->get_float();
            v.elements[1].x = stream->get_float();
            v.elements[1].y = stream->get_float();
            v.elements[2].x = stream->get_float();
            v.elements[2].y = stream->get_float();
            r_v = v;
        } break;
        case VARIANT_MATRIX3: {
            Basis v;
            for (int i = 0; i < 3; i++) {
                v.elements[i].x = stream->get_float();
                v.elements[i].y = stream->get_float();
                v.elements[i].z = stream->get_float();
            }
            r_v = v;
        } break;
        case VARIANT_TRANSFORM: {
            Transform v;
            for (int i = 0; i < 3; i++) {
                v.basis.elements[i].x = stream->get_float();
                v.basis.elements[i].y = stream->get_float();
                v.basis.elements[i].z = stream->get_float();
            }
            v.origin.x = stream->get_float();
            v.origin.y = stream->get_float();
            v.origin.z = stream->get_float();
            r_v = v;
        } break;
        case VARIANT_COLOR: {
            Color v;
            v.r = stream->get_float();
            v.g = stream->get_float();
            v.b = stream->get_float();
            v.a = stream->get_float();
            r_v = v;
        } break;
        case VARIANT_NODE_PATH: {
            if (_remaining() < 4) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Premature end of file (EOF): " + local_path + ".");
            }
            Vector<StringName> names;
            Vector<StringName> subnames;
            const uint32_t name_count = stream->get_16();
            uint32_t subname_count = stream->get_16();
            // The second count shares its word with a flag: 0x8002 means an absolute path with 2
            // subnames.
            const bool absolute = subname_count & 0x8000;
            subname_count &= 0x7FFF;
            // Files before format 3 hold one subname more than their count says.
            if (format_version < 3) {
                subname_count++;
            }
            // A name takes at least 4 bytes, as an index or as the length of an inline name.
            if ((uint64_t)(name_count + subname_count) * 4 > _remaining()) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Node path runs past the end of file: " + local_path + ".");
            }
            for (uint32_t i = 0; i < name_count; i++) {
                names.push_back(_read_name());
            }
            for (uint32_t i = 0; i < subname_count; i++) {
                subnames.push_back(_read_name());
            }
            // _read_name has no way to return a failure, so the names are used only after this
            // check.
            if (error != OK) {
                return error;
            }
            r_v = NodePath(names, subnames, absolute);
        } break;
        case VARIANT_RID: {
            r_v = (int64_t)stream->get_32();
        } break;
        case VARIANT_OBJECT: {
            if (_remaining() < 4) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Premature end of file (EOF): " + local_path + ".");
            }
            const uint32_t kind = stream->get_32();
            switch (kind) {
                // r_v keeps what the caller passed in, which for the callers here is a fresh nil
                // value.
                case OBJECT_EMPTY: {
                } break;
                case OBJECT_INTERNAL_RESOURCE: {
                    const uint32_t index = stream->get_32();
                    // The same path that poll gave the sub-resource. It can be found because
                    // sub-resources come before their users in the file, so this one was read in
                    // an earlier stage.
                    const String path = resource_path + "::" + itos(index);
                    Ref<Resource> res = ResourceLoader::load(path);
                    if (res.is_null()) {
                        // A sub-resource that cannot be found is a warning and gives a null value;
                        // the rest of the file still loads.
                        WARN_PRINT("Couldn't load resource: " + path);
                    }
                    r_v = Variant(res.ptr());
                } break;
                case OBJECT_EXTERNAL_RESOURCE: {
                    const String ext_type = _read_unicode_string();
                    String path = _resolve_relative(_read_unicode_string());
                    // Either of the two strings may have failed, so the path is not used before
                    // this.
                    if (error != OK) {
                        return error;
                    }
                    if (const Map<String, String>::Element *remapped = path_remaps.find(path)) {
                        path = remapped->get();
                    }
                    Ref<Resource> res = ResourceLoader::load(path, ext_type);
                    if (res.is_null()) {
                        WARN_PRINT("Couldn't load resource: " + path);
                    }
                    r_v = Variant(res.ptr());
                } break;
                case OBJECT_EXTERNAL_RESOURCE_INDEX: {
                    const int32_t index = (int32_t)stream->get_32();
                    // A wrong index costs only this value. Its word has already been consumed, so
                    // the next value is still read from the right place.
                    if (index < 0 || index >= external_resources.size()) {
                        WARN_PRINT("Broken external resource! (index out of size)");
                        r_v = Variant();
                        break;
                    }
                    const String ext_type = external_resources[index].type;
                    const String path = _resolve_relative(external_resources[index].path);
                    Ref<Resource> res = ResourceLoader::load(path, ext_type);
                    if (res.is_null()) {
                        WARN_PRINT("Couldn't load resource: " + path);
                    }
                    r_v = Variant(res.ptr());
                } break;
                default: {
                    ERR_FAIL_V(ERR_FILE_CORRUPT);
                } break;
            }
        } break;
        case VARIANT_DICTIONARY: {
            // The top bit is not part of the count: 0x80000002 is read as 2 pairs. A pair is at
            // least two codes, hence the 8 bytes in the check below.
            const uint32_t len = stream->get_32() & 0x7FFFFFFF;
            if ((uint64_t)len * 8 > _remaining()) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Dictionary size runs past the end of file: " + local_path + ".");
            }
            Dictionary d;
            for (uint32_t i = 0; i < len; i++) {
                Variant key;
                Error err = _parse_variant(key, p_depth + 1);
                // Whatever went wrong inside, the outer value reports ERR_FILE_CORRUPT.
                ERR_FAIL_COND_V_MSG(err, ERR_FILE_CORRUPT, "Error when trying to parse Variant.");
                Variant value;
                err = _parse_variant(value, p_depth + 1);
                ERR_FAIL_COND_V_MSG(err, ERR_FILE_CORRUPT, "Error when trying to parse Variant.");
                // If the file holds the same key twice, the later value replaces the earlier one.
                d[key] = value;
            }
            r_v = d;
        } break;
        case VARIANT_ARRAY: {
            const uint32_t len = stream->get_32() & 0x7FFFFFFF;
            // An element is at least its 4-byte code, so the count is bounded before the array is
            // sized.
            if ((uint64_t)len * 4 > _remaining()) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Array size runs past the end of file: " + local_path + ".");
            }
            Array a;
            ERR_FAIL_COND_V(a.resize(len) != OK, ERR_OUT_OF_MEMORY);
            for (uint32_t i = 0; i < len; i++) {
                const Error err = _parse_variant(a[i], p_depth + 1); // in place: no copy per element
                ERR_FAIL_COND_V_MSG(err, ERR_FILE_CORRUPT, "Error when trying to parse Variant.");
            }
            r_v = a;
        } break;
        case VARIANT_RAW_ARRAY: {
            const uint32_t len = stream->get_32();
            const uint32_t padded = (len % 4) ? len + 4 - len % 4 : len;
            if ((uint64_t)padded > _remaining()) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Byte array size runs past the end of file: " + local_path + ".");
            }
            PoolVector<uint8_t> array;
            ERR_FAIL_COND_V(array.resize(len) != OK, ERR_OUT_OF_MEMORY);
            {
                // Write access ends with this block, before the array is handed on.
                PoolVector<uint8_t>::Write w = array.write();
                stream->get_buffer(w.ptr(), len);
            }
            for (uint32_t i = len; i < padded; i++) {
                stream->get_8();
            }
            r_v = array;
        } break;
        case VARIANT_INT_ARRAY:
        case VARIANT_REAL_ARRAY:
        case VARIANT_VECTOR2_ARRAY:
        case VARIANT_VECTOR3_ARRAY:
        case VARIANT_COLOR_ARRAY: {
            const uint32_t len = stream->get_32();
            uint32_t element_size = 4;
            if (code == VARIANT_VECTOR2_ARRAY) {
                element_size = 8;
            } else if (code == VARIANT_VECTOR3_ARRAY) {
                element_size = 12;
            } else if (code == VARIANT_COLOR_ARRAY) {
                element_size = 16;
            }
            // For example, 3 colors need 48 bytes. With fewer left the array is refused before it
            // is allocated.
            if ((uint64_t)len * element_size > _remaining()) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Array size runs past the end of file: " + local_path + ".");
            }
// One body for the five element types. The element size sets how much is read, while the word size
// stays 4 because each type is made of 32-bit words. The inner block ends the write access before
// the array goes into r_v.
#define VEXEL_READ_POOL(m_type)                                                                                        \
    {                                                                                                                  \
        PoolVector<m_type> array;                                                                                      \
        ERR_FAIL_COND_V(array.resize(len) != OK, ERR_OUT_OF_MEMORY);                                                   \
        {                                                                                                              \
            PoolVector<m_type>::Write w = array.write();                                                               \
            ERR_FAIL_COND_V(_read_pool_block((uint8_t *)w.ptr(), len, element_size, 4) != OK, ERR_FILE_CORRUPT);      \
        }                                                                                                              \
        r_v = array;                                                                                                   \
    }
            static_assert(sizeof(int) == 4 && sizeof(real_t) == 4 && sizeof(Vector2) == 8 && sizeof(Vector3) == 12 &&
                              sizeof(Color) == 16,
                          "pooled elements are read as blocks of 32-bit words");
            if (code == VARIANT_INT_ARRAY) {
                VEXEL_READ_POOL(int)
            } else if (code == VARIANT_REAL_ARRAY) {
                VEXEL_READ_POOL(real_t)
            } else if (code == VARIANT_VECTOR2_ARRAY) {
                VEXEL_READ_POOL(Vector2)
            } else if (code == VARIANT_VECTOR3_ARRAY) {
                VEXEL_READ_POOL(Vector3)
            } else {
                VEXEL_READ_POOL(Color)
            }
#undef VEXEL_READ_POOL
        } break;
        case VARIANT_STRING_ARRAY: {
            const uint32_t len = stream->get_32();
            // A string takes at least the 4 bytes of its length.
            if ((uint64_t)len * 4 > _remaining()) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Array size runs past the end of file: " + local_path + ".");
            }
            PoolVector<String> array;
            ERR_FAIL_COND_V(array.resize(len) != OK, ERR_OUT_OF_MEMORY);
            {
                PoolVector<String>::Write w = array.write();
                // Stops at the first string that breaks a bound; the check after the block then
                // drops the partly filled array.
                for (uint32_t i = 0; i < len && error == OK; i++) {
                    w[i] = _read_unicode_string();
                }
            }
            if (error != OK) {
                return error;
            }
            r_v = array;
        } break;
        case VARIANT_IMAGE: {
            const uint32_t encoding = stream->get_32();
            if (encoding == IMAGE_ENCODING_EMPTY) {
                // An object value that is null, not a nil value, so the type of the value remains
                // object.
                r_v = Variant(static_cast<const Object *>(nullptr));
                break;
            }
            uint32_t width = 0, height = 0, has_mipmaps = 0, format_word = 0;
            if (encoding == IMAGE_ENCODING_RAW) {
                width = stream->get_32();
                height = stream->get_32();
                has_mipmaps = stream->get_32();
                format_word = stream->get_32();
            }
            const uint32_t len = stream->get_32();
            // Kept in 64 bits, since rounding a length close to the 32-bit limit up to a multiple
            // of 4 would wrap around to a small number.
            const uint64_t padded = (len % 4) ? (uint64_t)len + 4 - len % 4 : len;
            if (padded > _remaining()) {
                ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Image data size runs past the end of file: " + local_path + ".");
            }
            PoolVector<uint8_t> bytes;
            ERR_FAIL_COND_V(bytes.resize(len) != OK, ERR_OUT_OF_MEMORY);
            {
                PoolVector<uint8_t>::Write w = bytes.write();
                stream->get_buffer(w.ptr(), len);
            }
            // Steps over the padding so that the next value starts on a multiple of 4 from here:
            // data of 6 bytes is followed by 2 that are skipped.
            for (uint64_t i = len; i < padded; i++) {
                stream->get_8();
            }
            Ref<Image> image;
            if (encoding == IMAGE_ENCODING_RAW) {
                // The top byte of the word is a version and the lower three the format: 0x00000005
                // is format 5, while 0x01000005 is refused as too new.
                ERR_FAIL_COND_V_MSG(format_word >> 24, ERR_PARSE_ERROR, "Format version for encoded binary image is too new.");
                const uint32_t format = format_word & 0xffffff;
                // Sizes and formats beyond what an image takes are refused here, before creation
                // sees them as negative numbers.
                if (width > Image::MAX_WIDTH || height > Image::MAX_HEIGHT || format >= Image::FORMAT_MAX) {
                    ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, local_path + ": holds an image value of invalid size or format.");
                }
                image.instance();
                image->create(width, height, has_mipmaps != 0, Image::Format(format), bytes);
                // Creation returns nothing to test, so an image that is still empty is the sign
                // that the bytes did not fit the size and format.
                if (image->is_empty()) {
                    ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, local_path + ": holds an image value whose data does not match its size.");
                }
            } else if (encoding == IMAGE_ENCODING_LOSSLESS && Image::_lossless_unpack_func) {
                image = Image::_lossless_unpack_func(bytes);
            } else if (encoding == IMAGE_ENCODING_LOSSY && Image::_lossy_unpack_func) {
                image = Image::_lossy_unpack_func(bytes);
            }
            // For an unknown encoding, or one whose unpack function is not installed, image is
            // still null and the value becomes a null object. The data has been consumed by then,
            // so the values after it are unaffected.
            r_v = Variant(image.ptr());
        } break;
        default: {
            ERR_FAIL_V(ERR_FILE_CORRUPT);
        } break;
    }

    if (error != OK) {
        return error; // a string or name inside the value broke a bound
    }
    if (stream->eof_reached()) {
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Premature end of file (EOF): " + local_path + ".");
    }
    return OK;
}

void ResourceInteractiveLoaderBinary::get_dependencies(List<String> *p_dependencies, bool p_add_types) const {
    for (int i = 0; i < external_resources.size(); i++) {
        String dependency = external_resources[i].path;
        if (p_add_types && !external_resources[i].type.empty()) {
            dependency += "::" + external_resources[i].type;
        }
        p_dependencies->push_back(dependency);
    }
}

// -- The format loader's queries ------------------------------------------------------------------------

Ref<ResourceInteractiveLoader> ResourceFormatLoaderBinary::load_interactive(const String &p_path,
                                                                            const String &p_original_path,
                                                                            Error *r_error) {
    if (r_error) {
        *r_error = ERR_FILE_CANT_OPEN;
    }
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f) {
        err = err == OK ? ERR_FILE_CANT_OPEN : err;
    }
    ERR_FAIL_COND_V_MSG(err != OK, Ref<ResourceInteractiveLoader>(), "Cannot open file '" + p_path + "'.");

    Ref<ResourceInteractiveLoaderBinary> loader;
    loader.instance();
    // The loader is named after the original path when there is one, even though the bytes come
    // from p_path.
    loader->set_local_path(localize(p_original_path.empty() ? p_path : p_original_path));
    // A failure in here is not returned: the loader keeps it, and the caller sees it in the first
    // poll.
    loader->open(std::move(f));
    return loader;
}

void ResourceFormatLoaderBinary::get_recognized_extensions(List<String> *p_extensions) const {
    List<String> extensions;
    ClassDB::get_resource_base_extensions(&extensions);
    // Sorted in a list of its own, so that the order of names already in p_extensions is left
    // alone.
    extensions.sort();
    for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
        p_extensions->push_back(E->get().to_lower());
    }
}

void ResourceFormatLoaderBinary::get_recognized_extensions_for_type(const String &p_type,
                                                                    List<String> *p_extensions) const {
    // No type means no restriction.
    if (p_type.empty()) {
        get_recognized_extensions(p_extensions);
        return;
    }
    List<String> extensions;
    ClassDB::get_extensions_related_to_type(p_type, &extensions);
    extensions.sort();
    for (const List<String>::Element *E = extensions.front(); E; E = E->next()) {
        p_extensions->push_back(E->get().to_lower());
    }
}

void ResourceFormatLoaderBinary::get_dependencies(const String &p_path, List<String> *p_dependencies,
                                                  bool p_add_types) {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_MSG(!f, "Cannot open file '" + p_path + "'.");

    Ref<ResourceInteractiveLoaderBinary> loader;
    loader.instance();
    loader->set_local_path(localize(p_path));
    loader->open(std::move(f));
    // open has already reported the reason.
    if (loader->get_error() != OK) {
        return;
    }
    loader->get_dependencies(p_dependencies, p_add_types);
}

// Reads only as far as the main type's name, which directly follows the version words, and touches
// none of the tables. An empty string stands for any failure, a type of length 0 included.
String ResourceFormatLoaderBinary::get_resource_type(const String &p_path) const {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    if (!f) {
        return String();
    }
    // The header checks of open, without its reports.
    uint8_t header[4];
    f->get_buffer(header, 4);
    if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
        FileAccessCompressed *fac = memnew(FileAccessCompressed);
        fac->configure("RSCC");
        // f goes on owning the base file until the open has succeeded. Only then is it released,
        // because the compressed access owns it from there on.
        if (fac->open_after_magic(f.ptr()) != OK) {
            memdelete(fac);
            return String();
        }
        (void)f.release();
        f.reset(fac);
    } else if (header[0] != 'R' || header[1] != 'S' || header[2] != 'R' || header[3] != 'C') {
        return String();
    }
    const bool big_endian = f->get_32();
    // The word for the width of reals is read just to get past it, and so is the minor engine
    // version below.
    f->get_32();
    f->set_endian_swap(big_endian);
    const uint32_t ver_major = f->get_32();
    f->get_32();
    const uint32_t ver_format = f->get_32();
    if (ver_format > FORMAT_VERSION || ver_major > WRITTEN_ENGINE_MAJOR) {
        return String();
    }
    const uint32_t len = f->get_32();
    // The length is tested before the buffer is sized, as in the loader.
    if (len == 0 || len > bytes_left(f.ptr())) {
        return String();
    }
    Vector<char> buffer;
    ERR_FAIL_COND_V(buffer.resize(len) != OK, String());
    f->get_buffer((uint8_t *)buffer.ptrw(), len);
    return String::utf8(buffer.ptr(), (int)strnlen(buffer.ptr(), len));
}

// -- Dependency renaming ----------------------------------------------------------------------------------

namespace {

// Copies one string (u32 length counting the NUL, then the bytes) and answers it; a length the
// reader cannot hold marks r_corrupt.
String copy_string(FileAccess *p_reader, FileAccess *p_writer, bool &r_corrupt) {
    const uint32_t len = p_reader->get_32();
    const uint64_t remaining = bytes_left(p_reader);
    if (len > remaining) {
        // Nothing has been written at this point, and the callers stop their loops on the flag.
        r_corrupt = true;
        return String();
    }
    Vector<char> buffer;
    if (buffer.resize(len) != OK) {
        r_corrupt = true; // reported by the buffer; the copy cannot go on
        return String();
    }
    if (len) {
        p_reader->get_buffer((uint8_t *)buffer.ptrw(), len);
    }
    // Length and bytes are passed on exactly as read and not encoded again. The copy therefore
    // takes the same room as the original, which the shifting of offsets in rename_dependencies
    // depends on.
    p_writer->store_32(len);
    if (len) {
        p_writer->store_buffer((const uint8_t *)buffer.ptr(), len);
    }
    return len ? String::utf8(buffer.ptr(), (int)strnlen(buffer.ptr(), len)) : String();
}

// Like copy_string but without writing, for the entries whose text may change on the way.
String read_string(FileAccess *p_reader, bool &r_corrupt) {
    const uint32_t len = p_reader->get_32();
    const uint64_t remaining = bytes_left(p_reader);
    if (len > remaining) {
        r_corrupt = true;
        return String();
    }
    if (len == 0) {
        return String();
    }
    Vector<char> buffer;
    if (buffer.resize(len) != OK) {
        r_corrupt = true; // reported by the buffer; the read cannot go on
        return String();
    }
    p_reader->get_buffer((uint8_t *)buffer.ptrw(), len);
    return String::utf8(buffer.ptr(), (int)strnlen(buffer.ptr(), len));
}

} // namespace

// Copies the file piece by piece and changes only the paths in the external table. A new path may
// have another length, which moves everything after that table, so the stored offsets are shifted
// by the difference. The records themselves are copied without being parsed.
Error ResourceFormatLoaderBinary::rename_dependencies(const String &p_path, const Map<String, String> &p_map) {
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ);
    ERR_FAIL_COND_V_MSG(!f, ERR_CANT_OPEN, "Cannot open file '" + p_path + "'.");

    // The copy is built in memory and put in the original's place in one safe save: there is no
    // moment without a complete file at p_path, and a failed save leaves the original as it was.
    const String folder = p_path.get_base_dir();
    // Owned by fw. The plain pointer is kept because the final write needs the collected bytes,
    // which the FileAccess interface does not show.
    MemoryWriteFile *memory = memnew(MemoryWriteFile);
    FileAccessRef fw(memory);
    bool compressed = false;

    uint8_t header[4];
    f->get_buffer(header, 4);
    if (header[0] == 'R' && header[1] == 'S' && header[2] == 'C' && header[3] == 'C') {
        FileAccessCompressed *fac = memnew(FileAccessCompressed);
        fac->configure("RSCC");
        Error err = fac->open_after_magic(f.ptr());
        if (err != OK) {
            memdelete(fac);
            ERR_FAIL_V_MSG(err, "Cannot open file '" + p_path + "'.");
        }
        (void)f.release();
        f.reset(fac);
        // No magic is written in this case: the compressed access is set up with its own, and the
        // content starts at the byte order word.
        compressed = true;
    } else if (header[0] == 'R' && header[1] == 'S' && header[2] == 'R' && header[3] == 'C') {
        const uint8_t magic[4] = {'R', 'S', 'R', 'C'};
        fw->store_buffer(magic, 4);
    } else {
        ERR_FAIL_V_MSG(ERR_FILE_UNRECOGNIZED, "Unrecognized binary resource file '" + folder + "'.");
    }

    const bool big_endian = f->get_32();
    const bool use_real64 = f->get_32();
    f->set_endian_swap(big_endian);
    // Written before the swap is set, so the flag has the same byte order in every file. The
    // reader likewise looks at it before it knows the order.
    fw->store_32(big_endian);
    fw->set_endian_swap(big_endian);
    fw->store_32(use_real64);

    const uint32_t ver_major = f->get_32();
    const uint32_t ver_minor = f->get_32();
    const uint32_t ver_format = f->get_32();

    if (ver_format < 1) {
        // Too old to copy: loaded with the paths remapped and saved anew.
        f.reset();
        WARN_PRINT("This file is old, so it can't refactor dependencies, opening and resaving '" + p_path + "'.");

        Error err = OK;
        FileAccessRef again = FileAccess::open(p_path, FileAccess::READ, &err);
        if (!again) {
            err = ERR_FILE_CANT_OPEN;
        }
        ERR_FAIL_COND_V_MSG(err != OK, ERR_FILE_CANT_OPEN, "Cannot open file '" + p_path + "'.");
        Ref<ResourceInteractiveLoaderBinary> loader;
        loader.instance();
        loader->set_local_path(localize(p_path));
        loader->set_path_remaps(p_map);
        loader->open(std::move(again));
        err = loader->wait();
        // wait ends with ERR_FILE_EOF when the main resource has been loaded, so any other result,
        // OK included, is a failure here.
        ERR_FAIL_COND_V(err != ERR_FILE_EOF, ERR_FILE_CORRUPT);
        Ref<Resource> res = loader->get_resource();
        ERR_FAIL_COND_V(!res.is_valid(), ERR_FILE_CORRUPT);
        loader.unref(); // the resources it holds stay alive through res
        ResourceFormatSaverBinary *saver = ResourceFormatSaverBinary::get_singleton();
        ERR_FAIL_NULL_V(saver, ERR_UNAVAILABLE);
        return saver->save(p_path, res);
    }

    if (ver_format > FORMAT_VERSION || ver_major > WRITTEN_ENGINE_MAJOR) {
        f.reset();
        ERR_FAIL_V_MSG(ERR_FILE_UNRECOGNIZED,
                       vformat("File '%s' can't be loaded, as it uses a format version (%d) or engine version "
                               "(%d.%d) which are not supported by your engine version (%s).",
                               folder, ver_format, ver_major, ver_minor, SUPPORTED_VERSION_TEXT));
    }

    bool corrupt = false;
    fw->store_32(ver_major);
    fw->store_32(ver_minor);
    fw->store_32(ver_format);
    copy_string(f, fw, corrupt); // main type

    const uint64_t md_at = fw->get_position();
    const uint64_t importmd_ofs = f->get_64();
    fw->store_64(0); // filled in once the size change is known
    // The reserved words are replaced by zeros, whatever the source held in them.
    for (uint32_t i = 0; i < RESERVED_FIELDS; i++) {
        fw->store_32(0);
        f->get_32();
    }

    const uint32_t string_table_size = f->get_32();
    fw->store_32(string_table_size);
    for (uint32_t i = 0; i < string_table_size && !corrupt; i++) {
        copy_string(f, fw, corrupt);
    }

    // Once the input is known to be corrupt the counts are taken as 0, which skips the loops; the
    // copy is then thrown away at the end.
    const uint32_t ext_resources_size = corrupt ? 0 : f->get_32();
    fw->store_32(ext_resources_size);
    for (uint32_t i = 0; i < ext_resources_size && !corrupt; i++) {
        const String type = read_string(f, corrupt);
        String path = read_string(f, corrupt);

        const bool relative = !path.begins_with("res://");
        const String full_path = relative ? folder.plus_file(path).simplify_path() : path;
        String new_path = full_path;
        if (const Map<String, String>::Element *E = p_map.find(full_path)) {
            new_path = E->get();
        }
        if (relative) {
            new_path = folder.relative_path_to_file(new_path);
        }
        ResourceFormatSaverBinaryInstance::write_unicode_string(fw, type);
        ResourceFormatSaverBinaryInstance::write_unicode_string(fw, new_path);
    }

    const int64_t size_diff = (int64_t)fw->get_position() - (int64_t)f->get_position();

    const uint32_t int_resources_size = corrupt ? 0 : f->get_32();
    fw->store_32(int_resources_size);
    for (uint32_t i = 0; i < int_resources_size && !corrupt; i++) {
        // The entries of this table keep their length, so the difference measured above stays
        // right for all records behind it.
        copy_string(f, fw, corrupt);
        const uint64_t offset = f->get_64();
        // A negative difference works too, since unsigned addition wraps: 500 with a difference of
        // -3 gives 497.
        fw->store_64(offset + size_diff);
    }

    // The records, byte for byte.
    if (!corrupt) {
        uint8_t block[4096];
        while (true) {
            const uint64_t remaining = bytes_left(f.ptr());
            if (remaining == 0) {
                break;
            }
            // Copies in blocks of at most 4096 bytes: 10000 bytes go as 4096, 4096 and 1808.
            const uint64_t chunk = remaining < sizeof(block) ? remaining : sizeof(block);
            const uint64_t got = f->get_buffer(block, chunk);
            // The length promised these bytes, so a short read means that the source is damaged or
            // cannot be read.
            if (got != chunk) {
                corrupt = true;
                break;
            }
            fw->store_buffer(block, chunk);
        }
    }
    if (f->eof_reached() && !corrupt) {
        // Reading exactly to the end is fine; a read past it means the tables lied.
        corrupt = f->get_position() > f->get_len();
    }

    // Goes back to the word reserved in the header. This overwrites in place, and nothing is added
    // to the content afterwards.
    fw->seek(md_at);
    fw->store_64(importmd_ofs + size_diff);
    f.reset();

    if (corrupt) {
        // Returns before the target is opened, so a damaged source stays as it is on disk.
        ERR_FAIL_V_MSG(ERR_FILE_CORRUPT, "Premature end of file (EOF): " + p_path + ".");
    }
    return write_file_safely(p_path, compressed, *memory);
}

// -- Saving ----------------------------------------------------------------------------------------------

ResourceFormatSaverBinary *ResourceFormatSaverBinary::singleton = nullptr;

void ResourceFormatSaverBinaryInstance::write_unicode_string(FileAccess *p_f, const String &p_string,
                                                             bool p_bit_on_len) {
    const CharString utf8 = p_string.utf8();
    // The closing NUL is counted and stored, so an empty string is written as length 1 and a
    // single zero byte.
    const uint32_t len = utf8.length() + 1;
    // With the bit set the string stands where a string table index is expected, and _read_name
    // takes it as an inline name.
    p_f->store_32(p_bit_on_len ? (len | 0x80000000) : len);
    p_f->store_buffer((const uint8_t *)utf8.get_data(), len);
}

// Gives a string its place in the table, adding it on first use; asking again returns the same
// index. Additions count only until save writes the table, so names used in the records must pass
// through here before that.
int ResourceFormatSaverBinaryInstance::_get_string_index(const StringName &p_string) {
    if (const Map<StringName, int>::Element *E = string_map.find(p_string)) {
        return E->get();
    }
    const int index = strings.size();
    string_map[p_string] = index;
    strings.push_back(p_string);
    return index;
}

bool ResourceFormatSaverBinaryInstance::_is_embedded(const Ref<Resource> &p_resource) const {
    const String res_path = p_resource->get_path();
    if (res_path.empty() || res_path.find("::") != -1) {
        return true;
    }
    // Bundled files are stored as sub-resources of this file, so their references load back.
    return bundle_resources && p_resource != main_resource;
}

// Walks a value and everything it holds, and sorts the resources met into two groups: those with a
// file of their own get an index in external_resources, the others go to saved_resources. A
// resource is added after the ones it contains, so each sub-resource comes before its users and
// the main one ends up last, as the loader expects. What cannot be stored sets dropped, which
// makes save fail.
void ResourceFormatSaverBinaryInstance::_find_resources(const Variant &p_variant, bool p_main, int p_depth) {
    if (p_depth > MAX_RECURSION_DEPTH) {
        dropped = ERR_OUT_OF_MEMORY;
        ERR_FAIL_MSG("Values nest too deeply to save.");
    }
    switch (p_variant.get_type()) {
        case Variant::OBJECT: {
            Ref<Resource> res(p_variant);
            if (res.is_null() || external_resources.has(res)) {
                return;
            }
            // A resource with its own file becomes a reference and its properties are not walked.
            // The main resource is exempt because it usually has such a path itself, and bundling
            // turns the rule off for the others too.
            if (!p_main && !bundle_resources && !res->get_path().empty() && res->get_path().find("::") == -1) {
                if (res->get_path() == path) {
                    dropped = ERR_CYCLIC_LINK;
                    ERR_PRINT("Circular reference to resource being saved found: '" + local_path +
                              "' will be null next time it's loaded.");
                    return;
                }
                // Taken before the insertion below, which already changes the size. The first
                // external resource gets index 0.
                const int index = external_resources.size();
                external_resources[res] = index;
                return;
            }
            // Already recorded, so a sub-resource used in several places is stored once and
            // referred to from each.
            if (resource_set.has(res)) {
                return;
            }
            if (walking.has(res)) {
                // A sub-resource reached again from inside itself: its records would have to come
                // before each other, so the reference cannot be stored.
                dropped = ERR_CYCLIC_LINK;
                ERR_PRINT("Circular reference between sub-resources found while saving '" + local_path + "'.");
                return;
            }
            // walking holds the resources whose properties are being visited just now,
            // resource_set the finished ones. The difference separates a cycle from a sub-resource
            // that is merely shared.
            walking.insert(res);

            List<PropertyInfo> property_list;
            res->get_property_list(&property_list);
            for (const List<PropertyInfo>::Element *E = property_list.front(); E; E = E->next()) {
                if (!(E->get().usage & PROPERTY_USAGE_STORAGE)) {
                    continue;
                }
                const Variant value = res->get(E->get().name);
                if (E->get().usage & PROPERTY_USAGE_RESOURCE_NOT_PERSISTENT) {
                    Ref<Resource> sres(value);
                    if (sres.is_valid()) {
                        NonPersistentKey key;
                        key.base = res;
                        key.property = E->get().name;
                        // Remembers which object this property gave, because save writes the one
                        // recorded here instead of reading the property a second time.
                        non_persistent_map[key] = sres;
                        resource_set.insert(sres);
                        saved_resources.push_back(sres);
                    }
                } else {
                    _find_resources(value, false, p_depth + 1);
                }
            }
            // Done only after all properties: this is what places sub-resources ahead of the
            // resource that holds them.
            walking.erase(res);
            resource_set.insert(res);
            saved_resources.push_back(res);
        } break;
        case Variant::ARRAY: {
            const Array array = p_variant;
            for (int i = 0; i < array.size(); i++) {
                _find_resources(array[i], false, p_depth + 1);
            }
        } break;
        case Variant::DICTIONARY: {
            const Dictionary d = p_variant;
            // Keys are walked as well as values, since either may hold a resource or a node path.
            for (const Variant *key = d.next(nullptr); key; key = d.next(key)) {
                _find_resources(*key, false, p_depth + 1);
                _find_resources(d.get(*key, Variant()), false, p_depth + 1);
            }
        } break;
        case Variant::NODE_PATH: {
            const NodePath node_path = p_variant;
            for (int i = 0; i < node_path.get_name_count(); i++) {
                // Entered now because the string table is written before any record; write_variant
                // only looks names up.
                _get_string_index(node_path.get_name(i));
            }
            for (int i = 0; i < node_path.get_subname_count(); i++) {
                _get_string_index(node_path.get_subname(i));
            }
        } break;
        default: {
        }
    }
}

// Writes a code and the payload that _parse_variant reads for it, so the two functions must be
// changed together. It runs after the tables are written and can add neither strings nor
// resources; it uses only what _find_resources collected.
void ResourceFormatSaverBinaryInstance::write_variant(FileAccess *f, const Variant &p_property, int p_depth) {
    if (p_depth > MAX_RECURSION_DEPTH) {
        // A nil takes the place of the value, so that an element is still written where one is
        // counted. Setting dropped makes save fail later.
        f->store_32(VARIANT_NIL);
        dropped = ERR_OUT_OF_MEMORY;
        ERR_FAIL_MSG("Values nest too deeply to save.");
    }
    switch (p_property.get_type()) {
        case Variant::NIL: {
            f->store_32(VARIANT_NIL);
        } break;
        case Variant::BOOL: {
            f->store_32(VARIANT_BOOL);
            f->store_32((bool)p_property ? 1 : 0);
        } break;
        case Variant::INT: {
            const int64_t value = p_property;
            // Small integers take 8 bytes with their code and others 12: 5 is written as
            // VARIANT_INT, 3000000000 as VARIANT_INT64. The reader gives a 64-bit integer for
            // both.
            if (value >= INT32_MIN && value <= INT32_MAX) {
                f->store_32(VARIANT_INT);
                f->store_32((uint32_t)(int32_t)value);
            } else {
                f->store_32(VARIANT_INT64);
                f->store_64((uint64_t)value);
            }
        } break;
        case Variant::REAL: {
            const double d = p_property;
            const float fl = (float)d;
            // A number is stored as a float only if that loses nothing: 0.5 fits and takes 4
            // bytes, 0.1 changes when narrowed and is stored as a double.
            if ((double)fl != d) { // also NaN, which equals nothing
                f->store_32(VARIANT_DOUBLE);
                f->store_double(d);
            } else {
                f->store_32(VARIANT_REAL);
                f->store_float(fl);
            }
        } break;
        case Variant::STRING: {
            f->store_32(VARIANT_STRING);
            write_unicode_string(f, p_property);
        } break;
        case Variant::VECTOR2: {
            f->store_32(VARIANT_VECTOR2);
            const Vector2 v = p_property;
            f->store_float(v.x);
            f->store_float(v.y);
        } break;
        case Variant::RECT2: {
            f->store_32(VARIANT_RECT2);
            const Rect2 v = p_property;
            f->store_float(v.position.x);
            f->store_float(v.position.y);
            f->store_float(v.size.x);
            f->store_float(v.size.y);
        } break;
        case Variant::VECTOR3: {
            f->store_32(VARIANT_VECTOR3);
            const Vector3 v = p_property;
            f->store_float(v.x);
            f->store_float(v.y);
            f->store_float(v.z);
        } break;
        case Variant::PLANE: {
            f->store_32(VARIANT_PLANE);
            const Plane v = p_property;
            f->store_float(v.normal.x);
            f->store_float(v.normal.y);
            f->store_float(v.normal.z);
            f->store_float(v.d);
        } break;
        case Variant::QUAT: {
            f->store_32(VARIANT_QUAT);
            const Quat v = p_property;
            f->store_float(v.x);
            f->store_float(v.y);
            f->store_float(v.z);
            f->store_float(v.w);
        } break;
        case Variant::AABB: {
            f->store_32(VARIANT_AABB);
            const AABB v = p_property;
            f->store_float(v.position.x);
            f->store_float(v.position.y);
            f->store_float(v.position.z);
            f->store_float(v.size.x);
            f->store_float(v.size.y);
            f->store_float(v.size.z);
        } break;
        case Variant::TRANSFORM2D: {
            f->store_32(VARIANT_MATRIX32);
            const Transform2D v = p_property;
            // Same order as the reader's six assignments, x before y in each pair.
            for (int i = 0; i < 3; i++) {
                f->store_float(v.elements[i].x);
                f->store_float(v.elements[i].y);
            }
        } break;
        case Variant::BASIS: {
            f->store_32(VARIANT_MATRIX3);
            const Basis v = p_property;
            for (int i = 0; i < 3; i++) {
                f->store_float(v.elements[i].x);
                f->store_float(v.elements[i].y);
                f->store_float(v.elements[i].z);
            }
        } break;
        case Variant::TRANSFORM: {
            f->store_32(VARIANT_TRANSFORM);
            const Transform v = p_property;
            for (int i = 0; i < 3; i++) {
                f->store_float(v.basis.elements[i].x);
                f->store_float(v.basis.elements[i].y);
                f->store_float(v.basis.elements[i].z);
            }
            f->store_float(v.origin.x);
            f->store_float(v.origin.y);
            f->store_float(v.origin.z);
        } break;
        case Variant::COLOR: {
            f->store_32(VARIANT_COLOR);
            const Color v = p_property;
            f->store_float(v.r);
            f->store_float(v.g);
            f->store_float(v.b);
            f->store_float(v.a);
        } break;
        case Variant::NODE_PATH: {
            f->store_32(VARIANT_NODE_PATH);
            const NodePath np = p_property;
            f->store_16(np.get_name_count());
            uint16_t snc = np.get_subname_count();
            if (np.is_absolute()) {
                // The flag for an absolute path uses the top bit of the count, which the reader
                // masks off again.
                snc |= 0x8000;
            }
            f->store_16(snc);
            for (int i = 0; i < np.get_name_count(); i++) {
                // Only searched, not extended, because the string table is already in the content.
                // A name that is not in it is written in place, with the top bit of its length set
                // to mark it.
                if (const Map<StringName, int>::Element *E = string_map.find(np.get_name(i))) {
                    f->store_32(E->get());
                } else {
                    write_unicode_string(f, np.get_name(i), true);
                }
            }
            for (int i = 0; i < np.get_subname_count(); i++) {
                if (const Map<StringName, int>::Element *E = string_map.find(np.get_subname(i))) {
                    f->store_32(E->get());
                } else {
                    write_unicode_string(f, np.get_subname(i), true);
                }
            }
        } break;
        case Variant::_RID: {
            f->store_32(VARIANT_RID);
            WARN_PRINT("Can't save RIDs.");
            const RID rid = p_property;
            // The reader has only the number to work with and gives it back as a plain integer.
            f->store_32(rid.get_id());
        } break;
        case Variant::OBJECT: {
            f->store_32(VARIANT_OBJECT);
            Ref<Resource> res(p_property);
            if (res.is_null()) {
                f->store_32(OBJECT_EMPTY);
                return;
            }
            if (!_is_embedded(res)) {
                if (const Map<Ref<Resource>, int>::Element *E = external_resources.find(res)) {
                    f->store_32(OBJECT_EXTERNAL_RESOURCE_INDEX);
                    f->store_32(E->get());
                } else {
                    // Only the file being saved itself gets here (reported by the walk).
                    f->store_32(OBJECT_EMPTY);
                    dropped = ERR_CYCLIC_LINK;
                }
                return;
            }
            // There is no record to point at, so an empty reference is written and dropped makes
            // the save fail.
            if (!resource_set.has(res)) {
                f->store_32(OBJECT_EMPTY);
                dropped = ERR_CYCLIC_LINK;
                ERR_FAIL_MSG("Resource was not pre cached for the resource section, most likely due to circular "
                             "reference.");
            }
            f->store_32(OBJECT_INTERNAL_RESOURCE);
            // save has given each embedded resource its number before the first record is written.
            // The reader builds the sub-resource's path from it.
            f->store_32(res->get_subindex());
        } break;
        case Variant::DICTIONARY: {
            f->store_32(VARIANT_DICTIONARY);
            const Dictionary d = p_property;
            // The number of pairs, so twice as many values follow.
            f->store_32(uint32_t(d.size()));
            for (const Variant *key = d.next(nullptr); key; key = d.next(key)) {
                write_variant(f, *key, p_depth + 1);
                write_variant(f, d.get(*key, Variant()), p_depth + 1);
            }
        } break;
        case Variant::ARRAY: {
            f->store_32(VARIANT_ARRAY);
            const Array a = p_property;
            f->store_32(uint32_t(a.size()));
            for (int i = 0; i < a.size(); i++) {
                write_variant(f, a[i], p_depth + 1);
            }
        } break;
        case Variant::POOL_BYTE_ARRAY: {
            f->store_32(VARIANT_RAW_ARRAY);
            const PoolVector<uint8_t> arr = p_property;
            const int len = arr.size();
            f->store_32(len);
            PoolVector<uint8_t>::Read r = arr.read();
            f->store_buffer(r.ptr(), len);
            // Pads with zeros to a multiple of 4: 5 bytes are followed by 3 zeros, 8 by none.
            for (int i = len; i % 4; i++) {
                f->store_8(0);
            }
        } break;
        case Variant::POOL_INT_ARRAY: {
            f->store_32(VARIANT_INT_ARRAY);
            const PoolVector<int> arr = p_property;
            const int len = arr.size();
            f->store_32(len);
            PoolVector<int>::Read r = arr.read();
            if (!f->get_endian_swap()) {
                f->store_buffer((const uint8_t *)r.ptr(), (uint64_t)len * 4); // already the file's order
            } else {
                for (int i = 0; i < len; i++) {
                    f->store_32(r[i]);
                }
            }
        } break;
        case Variant::POOL_REAL_ARRAY:
        case Variant::POOL_VECTOR2_ARRAY:
        case Variant::POOL_VECTOR3_ARRAY:
        case Variant::POOL_COLOR_ARRAY: {
            // The arrays and their read accesses are declared outside the inner switch because
            // data points into whichever one is filled, and it must stay valid until the words are
            // written below.
            const uint8_t *data = nullptr;
            int len = 0;
            int floats_per_element = 1;
            PoolVector<real_t> reals;
            PoolVector<Vector2> vectors2;
            PoolVector<Vector3> vectors3;
            PoolVector<Color> colors;
            PoolVector<real_t>::Read r1;
            PoolVector<Vector2>::Read r2;
            PoolVector<Vector3>::Read r3;
            PoolVector<Color>::Read r4;
            switch (p_property.get_type()) {
                case Variant::POOL_REAL_ARRAY:
                    f->store_32(VARIANT_REAL_ARRAY);
                    reals = p_property;
                    len = reals.size();
                    r1 = reals.read();
                    data = (const uint8_t *)r1.ptr();
                    break;
                case Variant::POOL_VECTOR2_ARRAY:
                    f->store_32(VARIANT_VECTOR2_ARRAY);
                    vectors2 = p_property;
                    len = vectors2.size();
                    r2 = vectors2.read();
                    data = (const uint8_t *)r2.ptr();
                    floats_per_element = 2;
                    break;
                case Variant::POOL_VECTOR3_ARRAY:
                    f->store_32(VARIANT_VECTOR3_ARRAY);
                    vectors3 = p_property;
                    len = vectors3.size();
                    r3 = vectors3.read();
                    data = (const uint8_t *)r3.ptr();
                    floats_per_element = 3;
                    break;
                default:
                    f->store_32(VARIANT_COLOR_ARRAY);
                    colors = p_property;
                    len = colors.size();
                    r4 = colors.read();
                    data = (const uint8_t *)r4.ptr();
                    floats_per_element = 4;
                    break;
            }
            f->store_32(len);
            // All four types are written as a run of floats: 10 elements of Vector3 make 30 words,
            // or 120 bytes.
            const uint64_t words = (uint64_t)len * floats_per_element;
            if (!f->get_endian_swap()) {
                f->store_buffer(data, words * 4);
            } else {
                // In the other byte order the floats go through store_float one by one, which
                // swaps each, instead of as one block.
                const float *floats = (const float *)data;
                for (uint64_t i = 0; i < words; i++) {
                    f->store_float(floats[i]);
                }
            }
        } break;
        case Variant::POOL_STRING_ARRAY: {
            f->store_32(VARIANT_STRING_ARRAY);
            const PoolVector<String> arr = p_property;
            const int len = arr.size();
            f->store_32(len);
            PoolVector<String>::Read r = arr.read();
            for (int i = 0; i < len; i++) {
                write_unicode_string(f, r[i]);
            }
        } break;
        default: {
            ERR_FAIL_MSG("Invalid variant.");
        }
    }
}

// Works in passes over the same lists. The walk collects strings and resources; the properties are
// gathered, which adds their names to the strings; then come header, string table, external table
// and internal table with empty offsets. The records follow, and their positions are put into the
// table at the end. Nothing touches the target until the content is complete, so each early return
// leaves the old file alone.
Error ResourceFormatSaverBinaryInstance::save(const String &p_path, const Ref<Resource> &p_resource,
                                              uint32_t p_flags) {
    ERR_FAIL_COND_V(p_resource.is_null(), ERR_INVALID_PARAMETER);

    // Built in memory, then written through a safe save (a compressed file saves itself the same
    // way), so a failed save leaves the old file as it was.
    MemoryWriteFile *memory = memnew(MemoryWriteFile);
    FileAccessRef f(memory);

    relative_paths = p_flags & ResourceSaver::FLAG_RELATIVE_PATHS;
    skip_editor = p_flags & ResourceSaver::FLAG_OMIT_EDITOR_PROPERTIES;
    bundle_resources = p_flags & ResourceSaver::FLAG_BUNDLE_RESOURCES;
    big_endian = p_flags & ResourceSaver::FLAG_SAVE_BIG_ENDIAN;
    takeover_paths = p_flags & ResourceSaver::FLAG_REPLACE_SUBRESOURCE_PATHS;
    path = localize(p_path);
    local_path = path.get_base_dir();
    if (!path.begins_with("res://")) {
        // Sub-resources take paths below the saved file only when that file lies in the project.
        takeover_paths = false;
    }
    main_resource = p_resource;

    _find_resources(Variant(p_resource.ptr()), true);
    // Stops before the content is started if the walk met a cycle or nested too deeply.
    if (dropped != OK) {
        return dropped;
    }

    // A compressed file gets its magic from the compressed access, and the content starts one word
    // later in the layout. The offsets count from the start of the content either way, which
    // matches what the loader reads in each case.
    if (!(p_flags & ResourceSaver::FLAG_COMPRESS)) {
        const uint8_t header[4] = {'R', 'S', 'R', 'C'};
        f->store_buffer(header, 4);
    }
    // The flag goes out before the swap is switched on, so that a reader can understand it without
    // knowing the byte order. Everything after it is in the chosen order.
    if (big_endian) {
        f->store_32(1);
        f->set_endian_swap(true);
    } else {
        f->store_32(0);
    }
    f->store_32(0); // use_real64
    f->store_32(WRITTEN_ENGINE_MAJOR);
    f->store_32(WRITTEN_ENGINE_MINOR);
    f->store_32(FORMAT_VERSION);
    if (f->get_error() != OK && f->get_error() != ERR_FILE_EOF) {
        return ERR_CANT_CREATE;
    }

    // Stands right after the version words, so get_resource_type finds it without reading the
    // tables.
    write_unicode_string(f, p_resource->get_class());
    f->store_64(0); // import metadata offset
    for (uint32_t i = 0; i < RESERVED_FIELDS; i++) {
        f->store_32(0);
    }

    List<ResourceData> resources;
    for (const List<Ref<Resource>>::Element *E = saved_resources.front(); E; E = E->next()) {
        const Ref<Resource> &res = E->get();
        // Adds an empty entry and fills it in place, so the list of properties is not copied.
        ResourceData &rd = resources.push_back(ResourceData())->get();
        rd.type = res->get_class();

        List<PropertyInfo> property_list;
        res->get_property_list(&property_list);
        for (const List<PropertyInfo>::Element *F = property_list.front(); F; F = F->next()) {
            const PropertyInfo &info = F->get();
            if (skip_editor && info.name.begins_with("__editor")) {
                continue;
            }
            if (!(info.usage & PROPERTY_USAGE_STORAGE)) {
                continue;
            }
            Property p;
            // Must happen in this pass, since the table of strings is written as soon as it ends.
            p.name_idx = _get_string_index(info.name);
            if (info.usage & PROPERTY_USAGE_RESOURCE_NOT_PERSISTENT) {
                NonPersistentKey key;
                key.base = res;
                key.property = info.name;
                if (const Map<NonPersistentKey, Ref<Resource>>::Element *G = non_persistent_map.find(key)) {
                    // Without a recorded object the value stays nil.
                    p.value = Variant(G->get().ptr());
                }
            } else {
                p.value = res->get(info.name);
            }
            bool has_default = false;
            const Variant default_value = ClassDB::get_property_default(res->get_class_name(), info.name, &has_default);
            // A property equal to its class default is left out; a new object of the class starts
            // with that value. A nil default is treated as no default, so the value is then
            // written.
            if (has_default && default_value.get_type() != Variant::NIL) {
                Variant same;
                bool valid = false;
                Variant::evaluate(Variant::OP_EQUAL, p.value, default_value, same, valid);
                if (valid && (bool)same) {
                    continue;
                }
            }
            p.pi = info;
            rd.properties.push_back(p);
        }
    }

    // The table is fixed from here on: an index given out later would point past its end when
    // read.
    f->store_32(strings.size());
    for (int i = 0; i < strings.size(); i++) {
        write_unicode_string(f, strings[i]);
    }

    // External resources, by index.
    f->store_32(external_resources.size());
    Vector<Ref<Resource>> save_order;
    ERR_FAIL_COND_V(save_order.resize(external_resources.size()) != OK, ERR_OUT_OF_MEMORY);
    // The map is ordered by its keys, not by index, so it is turned round here: save_order[i] is
    // the resource with index i, the position at which the loader will look for it.
    for (const Map<Ref<Resource>, int>::Element *E = external_resources.front(); E; E = E->next()) {
        save_order.write[E->get()] = E->key();
    }
    for (int i = 0; i < save_order.size(); i++) {
        write_unicode_string(f, save_order[i]->get_save_class());
        String res_path = save_order[i]->get_path();
        if (relative_paths) {
            // Written relative to the folder of the saved file, which _resolve_relative undoes
            // when loading.
            res_path = local_path.relative_path_to_file(res_path);
        }
        write_unicode_string(f, res_path);
    }

    // Internal resources, with their sub-resource ids: ids from earlier saves are kept unless two
    // resources claim the same one.
    f->store_32(saved_resources.size());
    // This pass only settles which existing numbers can stay; new ones are given below, when all
    // the kept ones are known.
    Set<int> used_indices;
    for (const List<Ref<Resource>>::Element *E = saved_resources.front(); E; E = E->next()) {
        const Ref<Resource> &r = E->get();
        if (!_is_embedded(r) || r->get_subindex() == 0) {
            continue;
        }
        if (used_indices.has(r->get_subindex())) {
            // The first resource with a number keeps it. A later one with the same number goes
            // back to 0, which means it has none, and gets a new one below.
            r->set_subindex(0);
        } else {
            used_indices.insert(r->get_subindex());
        }
    }

    Vector<uint64_t> ofs_pos;
    for (const List<Ref<Resource>>::Element *E = saved_resources.front(); E; E = E->next()) {
        const Ref<Resource> &r = E->get();
        if (_is_embedded(r)) {
            if (r->get_subindex() == 0) {
                // One more than the highest number in use: if 2 and 5 were kept, the next
                // resources get 6 and 7. Gaps are not filled, and numbering starts at 1 because 0
                // means none.
                const int new_subindex = used_indices.empty() ? 1 : used_indices.back()->get() + 1;
                r->set_subindex(new_subindex);
                used_indices.insert(new_subindex);
            }
            write_unicode_string(f, "local://" + itos(r->get_subindex()));
            // The main resource keeps its own path: the loader gives it the file's path anyway.
            if (takeover_paths && r != main_resource) {
                // The new path contains "::", so the resource still counts as embedded when the
                // records are written.
                r->set_path(path + "::" + itos(r->get_subindex()), true);
            }
        } else {
            write_unicode_string(f, r->get_path());
        }
        // Remembers where this entry's offset belongs, since the position of its record is not
        // known yet.
        ofs_pos.push_back(f->get_position());
        f->store_64(0); // filled in below
    }

    Vector<uint64_t> ofs_table;
    for (const List<ResourceData>::Element *E = resources.front(); E; E = E->next()) {
        const ResourceData &rd = E->get();
        // resources was filled in the order of saved_resources, so element i here belongs to
        // element i of ofs_pos.
        ofs_table.push_back(f->get_position());
        write_unicode_string(f, rd.type);
        f->store_32(rd.properties.size());
        for (const List<Property>::Element *F = rd.properties.front(); F; F = F->next()) {
            const Property &p = F->get();
            f->store_32(p.name_idx);
            // May refer to other resources by number or index, which is why both tables had to be
            // finished first.
            write_variant(f, p.value);
        }
    }
    // Asked a second time, because writing the values can also find something that cannot be
    // stored.
    if (dropped != OK) {
        return dropped;
    }

    for (int i = 0; i < ofs_table.size(); i++) {
        // Overwrites the zero left in the table; the length of the content does not change.
        f->seek(ofs_pos[i]);
        f->store_64(ofs_table[i]);
    }
    // Filling in the offsets left the position inside the table, so without this step the footer
    // would overwrite part of it.
    f->seek_end();
    const uint8_t footer[4] = {'R', 'S', 'R', 'C'};
    f->store_buffer(footer, 4);

    return write_file_safely(p_path, p_flags & ResourceSaver::FLAG_COMPRESS, *memory);
}

Error ResourceFormatSaverBinary::save(const String &p_path, const Ref<Resource> &p_resource, uint32_t p_flags) {
    // A new instance for each save, so strings, numbers and a failure from one save do not carry
    // over to the next.
    ResourceFormatSaverBinaryInstance saver;
    return saver.save(p_path, p_resource, p_flags);
}

void ResourceFormatSaverBinary::get_recognized_extensions(const Ref<Resource> &p_resource,
                                                          List<String> *p_extensions) const {
    if (p_resource.is_null()) {
        return;
    }
    // The resource's own extension comes first; "res" is added as a second choice unless it is the
    // same.
    const String base = p_resource->get_base_extension().to_lower();
    p_extensions->push_back(base);
    if (base != "res") {
        p_extensions->push_back("res");
    }
}

ResourceFormatSaverBinary::ResourceFormatSaverBinary() {
    singleton = this;
}

ResourceFormatSaverBinary::~ResourceFormatSaverBinary() {
    // Cleared only by the object it points at, so destroying an older saver does not unset a newer
    // one.
    if (singleton == this) {
        singleton = nullptr;
    }
}
