/*
 * Gives scripts access to resource loading and saving, files, directories, base64 and JSON
 * conversion, threads and locks, through thin classes whose _bind_methods register each method by
 * name with ClassDB. A call usually checks its state and arguments, then passes on to the matching
 * core class, and a failure comes back as an Error or a neutral value, mostly with a printed
 * message. File and directory objects each own one access object, f or d, which a successful open
 * replaces and the other instance operations need. Threads follow a fixed cycle: start fills the
 * fields, _start_func reads them on the new thread, and wait_to_finish joins before it takes the
 * result and clears them.
 */
#include "core/bind/core_bind.h"

// Sections: resources; files; directories; marshalling; JSON; threads and locks.

#include <cstring>

#include "core/crypto/crypto_core.h"
#include "core/io/file_access_compressed.h"
#include "core/io/file_access_encrypted.h"
#include "core/io/json.h"
#include "core/io/marshalls.h"
#include "core/io/resource_loader.h"
#include "core/io/resource_saver.h"
#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "core/object/script_language.h"
#include "core/variant/variant.h"

// The constant's own spelling becomes its script name, so name and value cannot drift apart. The
// unqualified get_class_static resolves only inside a member of the class that is being bound.
#define BIND_CLASS_CONSTANT(m_constant)                                                                                \
    ClassDB::bind_integer_constant(get_class_static(), StringName(), #m_constant, m_constant)

// -- Resources ----------------------------------------------------------------------------------------

_ResourceLoader *_ResourceLoader::singleton = nullptr;
// Each singleton pointer starts as null, so code that reads one must run after the object has been
// created and assigned.
_ResourceSaver *_ResourceSaver::singleton = nullptr;

namespace {

// Copies the core's linked list into the pooled array type that the bound methods return. Order
// and duplicates are kept, and an empty list gives an empty array.
PoolVector<String> _list_to_pool(const List<String> &p_list) {
    PoolVector<String> pool;
    for (const List<String>::Element *E = p_list.front(); E; E = E->next()) {
        pool.push_back(E->get());
    }
    return pool;
}

} // namespace

// Returns the core loader's answer as it is, without a check or message here, unlike load, which
// collects an error code and reports it.
Ref<ResourceInteractiveLoader> _ResourceLoader::load_interactive(const String &p_path, const String &p_type_hint) {
    return ResourceLoader::load_interactive(p_path, p_type_hint);
}

// The core loader reports failure through err, and that code alone decides whether a message is
// printed. On failure ret is still returned as the loader left it, so callers should test the
// reference.
Ref<Resource> _ResourceLoader::load(const String &p_path, const String &p_type_hint, bool p_no_cache) {
    Error err = OK;
    Ref<Resource> ret = ResourceLoader::load(p_path, p_type_hint, p_no_cache, &err);
    ERR_FAIL_COND_V_MSG(err != OK, ret, "Error loading resource: '" + p_path + "'.");
    return ret;
}

PoolVector<String> _ResourceLoader::get_recognized_extensions_for_type(const String &p_type) {
    List<String> extensions;
    ResourceLoader::get_recognized_extensions_for_type(p_type, &extensions);
    return _list_to_pool(extensions);
}

void _ResourceLoader::set_abort_on_missing_resources(bool p_abort) {
    ResourceLoader::set_abort_on_missing_resources(p_abort);
}

PoolStringArray _ResourceLoader::get_dependencies(const String &p_path) {
    List<String> dependencies;
    ResourceLoader::get_dependencies(p_path, &dependencies);
    return _list_to_pool(dependencies);
}

// The cache is asked by localized path, so a path written in another form can still match its
// entry. Without project settings there is nothing to localize with, and the path is looked up
// exactly as given.
bool _ResourceLoader::has_cached(const String &p_path) {
    ProjectSettings *settings = ProjectSettings::get_singleton();
    const String local_path = settings ? settings->localize_path(p_path) : p_path;
    return ResourceCache::has(local_path);
}

bool _ResourceLoader::exists(const String &p_path, const String &p_type_hint) {
    return ResourceLoader::exists(p_path, p_type_hint);
}

// Kept for old scripts: it warns on use and then answers for the cache only. A resource that
// exists on disk but is not loaded can therefore give false here and true from exists.
bool _ResourceLoader::has(const String &p_path) {
    WARN_PRINT("ResourceLoader.has() is deprecated, please replace it with the equivalent has_cached() or the new "
               "exists().");
    return has_cached(p_path);
}

// Values after the method pointer are defaults for the last parameters, in order. A script's
// load(path) thus runs with an empty type hint and p_no_cache false.
void _ResourceLoader::_bind_methods() {
    ClassDB::bind_method("load_interactive", &_ResourceLoader::load_interactive, "");
    ClassDB::bind_method("load", &_ResourceLoader::load, "", false);
    ClassDB::bind_method("get_recognized_extensions_for_type", &_ResourceLoader::get_recognized_extensions_for_type);
    ClassDB::bind_method("set_abort_on_missing_resources", &_ResourceLoader::set_abort_on_missing_resources);
    ClassDB::bind_method("get_dependencies", &_ResourceLoader::get_dependencies);
    ClassDB::bind_method("has_cached", &_ResourceLoader::has_cached);
    ClassDB::bind_method("exists", &_ResourceLoader::exists, "");
    ClassDB::bind_method("has", &_ResourceLoader::has);
}

// A null resource is refused before the core saver sees it. The flags arrive as an enum but are
// handed on as a plain 32-bit number, so several FLAG_ values can be combined in one argument.
Error _ResourceSaver::save(const String &p_path, const Ref<Resource> &p_resource, SaverFlags p_flags) {
    ERR_FAIL_COND_V_MSG(p_resource.is_null(), ERR_INVALID_PARAMETER,
                        "Can't save empty resource to path '" + String(p_path) + "'.");
    return ResourceSaver::save(p_path, p_resource, (uint32_t)p_flags);
}

// The extensions depend on the resource itself, so a null reference has no answer and gives an
// empty array with an error message.
PoolVector<String> _ResourceSaver::get_recognized_extensions(const Ref<Resource> &p_resource) {
    ERR_FAIL_COND_V_MSG(p_resource.is_null(), PoolVector<String>(), "It's not a reference to a valid Resource object.");
    List<String> extensions;
    ResourceSaver::get_recognized_extensions(p_resource, &extensions);
    return _list_to_pool(extensions);
}

void _ResourceSaver::_bind_methods() {
    ClassDB::bind_method("save", &_ResourceSaver::save, 0);
    ClassDB::bind_method("get_recognized_extensions", &_ResourceSaver::get_recognized_extensions);

    // Scripts see these flags under the same names as the C++ enum, so renaming an enumerator also
    // changes the script interface.
    BIND_CLASS_CONSTANT(FLAG_RELATIVE_PATHS);
    BIND_CLASS_CONSTANT(FLAG_BUNDLE_RESOURCES);
    BIND_CLASS_CONSTANT(FLAG_CHANGE_PATH);
    BIND_CLASS_CONSTANT(FLAG_OMIT_EDITOR_PROPERTIES);
    BIND_CLASS_CONSTANT(FLAG_SAVE_BIG_ENDIAN);
    BIND_CLASS_CONSTANT(FLAG_COMPRESS);
    BIND_CLASS_CONSTANT(FLAG_REPLACE_SUBRESOURCE_PATHS);
}

// -- Files --------------------------------------------------------------------------------------------

void _File::_release() {
    // Clearing f after the delete makes a second call harmless and lets the "must be opened"
    // checks in the other methods catch later use. Closing, reopening, failed opens and the
    // destructor all come through here.
    if (f) {
        memdelete(f);
        f = nullptr;
    }
}

_File::~_File() {
    _release();
}

// The file held before is released first, so a failed open leaves this object with no file at all.
// Contrast open_compressed, which keeps the old file until the new one is ready.
Error _File::open(const String &p_path, ModeFlags p_mode_flags) {
    _release();
    Error err = OK;
    FileAccessRef opened = FileAccess::open(p_path, p_mode_flags, &err);
    if (opened) {
        // The swap setting belongs to this object and may have been chosen before any file was
        // open, so it is applied to each file opened here.
        opened->set_endian_swap(big_endian);
        // release hands ownership from the scoped FileAccessRef to f. Without it the reference
        // would delete the file on leaving this block and f would dangle.
        f = opened.release();
    }
    return err;
}

// Works in two layers: open puts the plain file in f, then a FileAccessEncrypted is wrapped around
// it and takes its place. Every failure after the first step releases the plain file, so the
// object ends up either fully open or closed.
Error _File::open_encrypted(const String &p_path, ModeFlags p_mode_flags, const PoolVector<uint8_t> &p_key) {
    Error err = open(p_path, p_mode_flags);
    if (err != OK) {
        return err;
    }
    Vector<uint8_t> key;
    // The encryption layer takes its key as a Vector while scripts supply a pooled array, so the
    // bytes are copied across. The length is not judged here; open_and_parse receives whatever
    // size came in.
    if (key.resize(p_key.size()) != OK) {
        _release();
        return ERR_OUT_OF_MEMORY;
    }
    // An empty key has no bytes to copy, so memcpy is skipped and an empty Vector is passed on.
    // The pointer from r may be used only while r is alive, which is why the copy stays inside
    // this block.
    if (p_key.size() > 0) {
        PoolVector<uint8_t>::Read r = p_key.read();
        memcpy(key.ptrw(), r.ptr(), p_key.size());
    }
    FileAccessEncrypted *encrypted = memnew(FileAccessEncrypted);
    // Only an exact WRITE selects encryption. READ, READ_WRITE and WRITE_READ all take the
    // decrypting branch.
    err = encrypted->open_and_parse(
        f, key, p_mode_flags == WRITE ? FileAccessEncrypted::MODE_ENCRYPT_AES256 : FileAccessEncrypted::MODE_DECRYPT);
    if (err != OK) {
        // At this point f still points to the plain file, because it is replaced only after
        // success. The code counts on a failed wrapper not having taken that file over: the
        // wrapper is deleted first, then the file through _release.
        memdelete(encrypted);
        _release();
        return err;
    }
    f = encrypted; // owns the base file now
    return OK;
}

// Follows the same two steps and the same cleanup as open_encrypted, but hands the password to the
// encryption layer as text, so no key bytes are copied here.
Error _File::open_encrypted_pass(const String &p_path, ModeFlags p_mode_flags, const String &p_pass) {
    Error err = open(p_path, p_mode_flags);
    if (err != OK) {
        return err;
    }
    FileAccessEncrypted *encrypted = memnew(FileAccessEncrypted);
    err = encrypted->open_and_parse_password(f, p_pass,
                                             p_mode_flags == WRITE ? FileAccessEncrypted::MODE_ENCRYPT_AES256
                                                                   : FileAccessEncrypted::MODE_DECRYPT);
    if (err != OK) {
        memdelete(encrypted);
        _release();
        return err;
    }
    // From here f is the wrapper, which holds the plain file, so deleting f later must take care
    // of both.
    f = encrypted;
    return OK;
}

// Does not go through open, because the compressed layer opens the path itself. The new object is
// built and opened on the side, and f changes only once that has worked.
Error _File::open_compressed(const String &p_path, ModeFlags p_mode_flags, CompressionMode p_compress_mode) {
    FileAccessCompressed *compressed = memnew(FileAccessCompressed);
    // The block format and compression mode are set before reopen, so they are in place when the
    // layer opens the file. The script's mode number is cast without a range check.
    compressed->configure("XCPF", (Compression::Mode)p_compress_mode, FileAccessCompressed::BLOCK_SIZE);
    const Error err = compressed->reopen(p_path, p_mode_flags);
    if (err != OK) {
        memdelete(compressed); // the file held before stays open
        return err;
    }
    // Only now is the earlier file given up, since nothing after this point can fail.
    _release();
    f = compressed;
    return OK;
}

void _File::close() {
    _release();
}

void _File::flush() {
    ERR_FAIL_COND_MSG(!f, "File must be opened before flushing.");
    f->flush();
}

String _File::get_path() const {
    ERR_FAIL_COND_V_MSG(!f, "", "File must be opened before use.");
    return f->get_path();
}

String _File::get_path_absolute() const {
    ERR_FAIL_COND_V_MSG(!f, "", "File must be opened before use.");
    return f->get_path_absolute();
}

void _File::seek(int64_t p_position) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    // The sign is tested before the cast, because -1 as an unsigned 64-bit number would become
    // 18446744073709551615. Zero is accepted and means the start of the file.
    ERR_FAIL_COND_MSG(p_position < 0, "Seek position must be a positive integer.");
    f->seek((uint64_t)p_position);
}

// The offset stays signed and is passed on unchecked, unlike in seek, so a negative value reaches
// the file layer as such. The script default is 0.
void _File::seek_end(int64_t p_position) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->seek_end(p_position);
}

uint64_t _File::get_position() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return f->get_position();
}

uint64_t _File::get_len() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return f->get_len();
}

// Without a file this answers false, so a loop that reads until the end would not stop on a closed
// file; check is_open before entering one.
bool _File::eof_reached() const {
    ERR_FAIL_COND_V_MSG(!f, false, "File must be opened before use.");
    return f->eof_reached();
}

// Without a file the numeric getters print an error and return 0. That value can also be real
// data, so a caller cannot tell the two apart from the result alone.
uint8_t _File::get_8() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return f->get_8();
}

uint16_t _File::get_16() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return f->get_16();
}

uint32_t _File::get_32() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return f->get_32();
}

uint64_t _File::get_64() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return f->get_64();
}

float _File::get_float() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return f->get_float();
}

double _File::get_double() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return f->get_double();
}

real_t _File::get_real() const {
    ERR_FAIL_COND_V_MSG(!f, 0, "File must be opened before use.");
    return f->get_real();
}

// Returns at most p_length bytes from the current position, and the array's size tells how many
// were really read. With 4 bytes left, a request for 10 gives an array of 4.
PoolVector<uint8_t> _File::get_buffer(int64_t p_length) const {
    PoolVector<uint8_t> data;
    ERR_FAIL_COND_V_MSG(!f, data, "File must be opened before use.");
    ERR_FAIL_COND_V_MSG(p_length < 0, data, "Length of buffer cannot be smaller than 0.");
    if (p_length == 0) {
        return data;
    }
    // A byte array counts its size in a signed 32-bit int.
    const Error err = p_length > 0x7FFFFFFF ? ERR_OUT_OF_MEMORY : data.resize((int)p_length);
    ERR_FAIL_COND_V_MSG(err != OK, data, "Can't resize data to " + itos(p_length) + " elements.");

    uint64_t len;
    {
        // Write access is confined to this block so that it has ended before the array may be
        // resized below.
        PoolVector<uint8_t>::Write w = data.write();
        len = f->get_buffer(w.ptr(), (uint64_t)p_length);
    }
    // A refused read answers more than was asked (-1): nothing was read, so no byte of the buffer
    // may reach the script.
    if (len > (uint64_t)p_length) {
        // As an unsigned number -1 is 18446744073709551615, which is above any permitted length,
        // so this one comparison catches it. With len at 0 the resize below empties the array.
        len = 0;
    }
    // A short read trims the array, so the unread tail is never returned as if it were file
    // content.
    if (len < (uint64_t)p_length) {
        (void)data.resize((int)len);
    }
    return data;
}

String _File::get_line() const {
    ERR_FAIL_COND_V_MSG(!f, String(), "File must be opened before use.");
    return f->get_line();
}

Vector<String> _File::get_csv_line(const String &p_delim) const {
    ERR_FAIL_COND_V_MSG(!f, Vector<String>(), "File must be opened before use.");
    return f->get_csv_line(p_delim);
}

String _File::get_as_text() const {
    ERR_FAIL_COND_V_MSG(!f, String(), "File must be opened before use.");
    // The whole file is read from its start whatever the current position, and the position is
    // then put back, so a script can call this in the middle of other reads.
    const uint64_t original_position = f->get_position();
    f->seek(0);
    const String text = f->get_as_utf8_string();
    f->seek(original_position);
    return text;
}

// Works on the path given, not on the file held in f, so it needs no open file. The same goes for
// get_sha256, file_exists and get_modified_time.
String _File::get_md5(const String &p_path) const {
    return FileAccess::get_md5(p_path);
}

String _File::get_sha256(const String &p_path) const {
    return FileAccess::get_sha256(p_path);
}

void _File::set_endian_swap(bool p_swap) {
    // The choice is remembered even when no file is open, since open reads it later. A file that
    // is already open switches at once, for the reads and writes that follow.
    big_endian = p_swap;
    if (f) {
        f->set_endian_swap(p_swap);
    }
}

Error _File::get_error() const {
    // Having no file is an ordinary answer here, so it returns a code without printing an error as
    // the other methods do.
    if (!f) {
        return ERR_UNCONFIGURED;
    }
    return f->get_error();
}

// Reads what store_var writes: a 32-bit length, then that many bytes of encoded Variant. Objects
// are decoded only if p_allow_objects is set, and it is false by default for scripts. A failure
// returns a nil Variant, which a stored nil also gives.
Variant _File::get_var(bool p_allow_objects) const {
    ERR_FAIL_COND_V_MSG(!f, Variant(), "File must be opened before use.");
    const uint32_t len = get_32();
    // The length comes from the file: it must fit in what is left before anything is allocated.
    const uint64_t position = f->get_position();
    // In a 20-byte file with the length at offset 0, position is now 4 and remaining is 16, so a
    // length of 17 is refused. The comparison with file_length keeps the subtraction from wrapping
    // when the position is at or past the end.
    const uint64_t file_length = f->get_len();
    const uint64_t remaining = position < file_length ? file_length - position : 0;
    ERR_FAIL_COND_V_MSG((uint64_t)len > remaining, Variant(),
                        "Variable length " + itos(len) + " runs past the end of the file (" + itos(remaining) +
                            " bytes left).");
    const PoolVector<uint8_t> buff = get_buffer(len);
    // get_buffer may return less than was asked, for instance after a short read or for a length
    // above the signed 32-bit limit. Only a complete buffer goes on to the decoder, so the cast of
    // len to int below cannot overflow.
    ERR_FAIL_COND_V((uint32_t)buff.size() != len, Variant());

    PoolVector<uint8_t>::Read r = buff.read();
    Variant v;
    const Error err = decode_variant(v, r.ptr(), (int)len, nullptr, p_allow_objects);
    ERR_FAIL_COND_V_MSG(err != OK, Variant(), "Error when trying to encode Variant.");
    return v;
}

void _File::store_var(const Variant &p_var, bool p_full_objects) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    int len = 0;
    // Encoding runs twice. This pass has no buffer and only sets len, so the array can be given
    // its exact size; the second pass fills it.
    Error err = encode_variant(p_var, nullptr, len, p_full_objects);
    ERR_FAIL_COND_MSG(err != OK, "Error when trying to encode Variant.");

    PoolVector<uint8_t> buff;
    err = buff.resize(len);
    ERR_FAIL_COND_MSG(err != OK, "Error when trying to encode Variant.");
    {
        // The write access ends with this block, before store_buffer opens the same array for
        // reading.
        PoolVector<uint8_t>::Write w = buff.write();
        err = encode_variant(p_var, w.ptr(), len, p_full_objects);
    }
    ERR_FAIL_COND_MSG(err != OK, "Error when trying to encode Variant.");

    // The length goes first because get_var needs it to know how much to read. Nothing is written
    // until encoding has fully succeeded, so an encoding error leaves the file unchanged.
    store_32((uint32_t)len);
    store_buffer(buff);
}

void _File::store_8(uint8_t p_dest) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_8(p_dest);
}

void _File::store_16(uint16_t p_dest) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_16(p_dest);
}

void _File::store_32(uint32_t p_dest) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_32(p_dest);
}

void _File::store_64(uint64_t p_dest) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_64(p_dest);
}

void _File::store_float(float p_dest) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_float(p_dest);
}

void _File::store_double(double p_dest) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_double(p_dest);
}

void _File::store_real(real_t p_real) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_real(p_real);
}

void _File::store_buffer(const PoolVector<uint8_t> &p_buffer) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    const int len = p_buffer.size();
    // An empty array has nothing to write, so its pointer is neither fetched nor handed to the
    // file layer.
    if (len == 0) {
        return;
    }
    PoolVector<uint8_t>::Read r = p_buffer.read();
    f->store_buffer(r.ptr(), (uint64_t)len);
}

void _File::store_string(const String &p_string) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_string(p_string);
}

void _File::store_line(const String &p_string) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_line(p_string);
}

void _File::store_csv_line(const Vector<String> &p_values, const String &p_delim) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_csv_line(p_values, p_delim);
}

void _File::store_pascal_string(const String &p_string) {
    ERR_FAIL_COND_MSG(!f, "File must be opened before use.");
    f->store_pascal_string(p_string);
}

// Reads strings in the form written by store_pascal_string. Unlike the other getters it is not
// const, although it also just passes on to f.
String _File::get_pascal_string() {
    ERR_FAIL_COND_V_MSG(!f, "", "File must be opened before use.");
    return f->get_pascal_string();
}

bool _File::file_exists(const String &p_name) const {
    return FileAccess::exists(p_name);
}

uint64_t _File::get_modified_time(const String &p_file) const {
    return FileAccess::get_modified_time(p_file);
}

void _File::_bind_methods() {
    ClassDB::bind_method("open_encrypted", &_File::open_encrypted);
    // The script name differs from the C++ name here. Scripts call open_encrypted_with_pass, so a
    // search for that name finds the method only through this line.
    ClassDB::bind_method("open_encrypted_with_pass", &_File::open_encrypted_pass);
    ClassDB::bind_method("open_compressed", &_File::open_compressed, 0);
    ClassDB::bind_method("open", &_File::open);
    ClassDB::bind_method("flush", &_File::flush);
    ClassDB::bind_method("close", &_File::close);
    ClassDB::bind_method("get_path", &_File::get_path);
    ClassDB::bind_method("get_path_absolute", &_File::get_path_absolute);
    ClassDB::bind_method("is_open", &_File::is_open);
    ClassDB::bind_method("seek", &_File::seek);
    ClassDB::bind_method("seek_end", &_File::seek_end, 0);
    ClassDB::bind_method("get_position", &_File::get_position);
    ClassDB::bind_method("get_len", &_File::get_len);
    ClassDB::bind_method("eof_reached", &_File::eof_reached);
    ClassDB::bind_method("get_8", &_File::get_8);
    ClassDB::bind_method("get_16", &_File::get_16);
    ClassDB::bind_method("get_32", &_File::get_32);
    ClassDB::bind_method("get_64", &_File::get_64);
    ClassDB::bind_method("get_float", &_File::get_float);
    ClassDB::bind_method("get_double", &_File::get_double);
    ClassDB::bind_method("get_real", &_File::get_real);
    ClassDB::bind_method("get_buffer", &_File::get_buffer);
    ClassDB::bind_method("get_line", &_File::get_line);
    ClassDB::bind_method("get_csv_line", &_File::get_csv_line, ",");
    ClassDB::bind_method("get_as_text", &_File::get_as_text);
    ClassDB::bind_method("get_md5", &_File::get_md5);
    ClassDB::bind_method("get_sha256", &_File::get_sha256);
    ClassDB::bind_method("get_endian_swap", &_File::get_endian_swap);
    ClassDB::bind_method("set_endian_swap", &_File::set_endian_swap);
    ClassDB::bind_method("get_error", &_File::get_error);
    ClassDB::bind_method("get_var", &_File::get_var, false);
    ClassDB::bind_method("store_8", &_File::store_8);
    ClassDB::bind_method("store_16", &_File::store_16);
    ClassDB::bind_method("store_32", &_File::store_32);
    ClassDB::bind_method("store_64", &_File::store_64);
    ClassDB::bind_method("store_float", &_File::store_float);
    ClassDB::bind_method("store_double", &_File::store_double);
    ClassDB::bind_method("store_real", &_File::store_real);
    ClassDB::bind_method("store_buffer", &_File::store_buffer);
    ClassDB::bind_method("store_line", &_File::store_line);
    ClassDB::bind_method("store_csv_line", &_File::store_csv_line, ",");
    ClassDB::bind_method("store_string", &_File::store_string);
    ClassDB::bind_method("store_var", &_File::store_var, false);
    ClassDB::bind_method("store_pascal_string", &_File::store_pascal_string);
    ClassDB::bind_method("get_pascal_string", &_File::get_pascal_string);
    ClassDB::bind_method("file_exists", &_File::file_exists);
    ClassDB::bind_method("get_modified_time", &_File::get_modified_time);

    // The property refers to its setter and getter by their script names, so these strings must
    // match the names bound above.
    ClassDB::add_property("_File", PropertyInfo(Variant::BOOL, "endian_swap"), "set_endian_swap", "get_endian_swap");

    BIND_CLASS_CONSTANT(READ);
    BIND_CLASS_CONSTANT(WRITE);
    BIND_CLASS_CONSTANT(READ_WRITE);
    BIND_CLASS_CONSTANT(WRITE_READ);
    BIND_CLASS_CONSTANT(COMPRESSION_FASTLZ);
    BIND_CLASS_CONSTANT(COMPRESSION_DEFLATE);
    BIND_CLASS_CONSTANT(COMPRESSION_ZSTD);
    BIND_CLASS_CONSTANT(COMPRESSION_GZIP);
}

// -- Directories --------------------------------------------------------------------------------------

_Directory::_Directory() {
    // A new object starts with access to the project's resources, so many calls work before any
    // open. If creation fails d is null, which the checks in the other methods catch.
    d = DirAccess::create(DirAccess::ACCESS_RESOURCES).release();
}

_Directory::~_Directory() {
    if (d) {
        memdelete(d);
    }
}

Error _Directory::open(const String &p_path) {
    Error err = OK;
    DirAccessRef opened = DirAccess::open(p_path, &err);
    // On failure the directory held before stays in use. The second test covers a null result that
    // came with no error code, so a failed open can never be returned as OK.
    if (!opened) {
        return err != OK ? err : ERR_CANT_OPEN;
    }
    if (d) {
        memdelete(d);
    }
    // The old access object is deleted first and this one takes its place, with release passing
    // ownership to d.
    d = opened.release();
    return OK;
}

Error _Directory::list_dir_begin(bool p_skip_navigational, bool p_skip_hidden) {
    ERR_FAIL_COND_V_MSG(!d, ERR_UNCONFIGURED, "Directory must be opened before use.");
    // The filters are kept in this object because d's own listing does not take them; get_next
    // applies them to each entry. They are set again on every call, so an earlier listing's choice
    // does not carry over.
    _list_skip_navigational = p_skip_navigational;
    _list_skip_hidden = p_skip_hidden;
    return d->list_dir_begin();
}

String _Directory::get_next() {
    ERR_FAIL_COND_V_MSG(!d, "", "Directory must be opened before use.");
    String next = d->get_next();
    // An empty name marks the end and is tested first, so the loop always stops there. With both
    // filters on, the entries ".", "..", ".git" and "a.txt" give "a.txt" on the first call,
    // provided the platform reports ".git" as hidden.
    while (!next.empty() && ((_list_skip_navigational && (next == "." || next == "..")) ||
                             (_list_skip_hidden && d->current_is_hidden()))) {
        next = d->get_next();
    }
    return next;
}

// Refers to the entry that get_next returned last, because d stays on that entry after the
// skipping is done.
bool _Directory::current_is_dir() const {
    ERR_FAIL_COND_V_MSG(!d, false, "Directory must be opened before use.");
    return d->current_is_dir();
}

void _Directory::list_dir_end() {
    ERR_FAIL_COND_MSG(!d, "Directory must be opened before use.");
    d->list_dir_end();
}

int _Directory::get_drive_count() {
    ERR_FAIL_COND_V_MSG(!d, 0, "Directory must be opened before use.");
    return d->get_drive_count();
}

// The index is passed on without a range check here; valid values run from 0 up to one less than
// get_drive_count.
String _Directory::get_drive(int p_drive) {
    ERR_FAIL_COND_V_MSG(!d, "", "Directory must be opened before use.");
    return d->get_drive(p_drive);
}

int _Directory::get_current_drive() {
    ERR_FAIL_COND_V_MSG(!d, 0, "Directory must be opened before use.");
    return d->get_current_drive();
}

// Moves d itself, so relative paths given to later calls are resolved from the new place.
Error _Directory::change_dir(String p_dir) {
    ERR_FAIL_COND_V_MSG(!d, ERR_UNCONFIGURED, "Directory must be opened before use.");
    return d->change_dir(p_dir);
}

String _Directory::get_current_dir() {
    ERR_FAIL_COND_V_MSG(!d, "", "Directory must be opened before use.");
    return d->get_current_dir();
}

Error _Directory::make_dir(String p_dir) {
    ERR_FAIL_COND_V_MSG(!d, ERR_UNCONFIGURED, "Directory must be opened before use.");
    // A path that is not relative may belong to a different kind of access than d, so a temporary
    // one is created to suit it. Relative paths go to d, and d must exist in both cases.
    if (!p_dir.is_rel_path()) {
        DirAccessRef da = DirAccess::create_for_path(p_dir);
        ERR_FAIL_COND_V_MSG(!da, ERR_CANT_CREATE, "Cannot create DirAccess for path '" + p_dir + "'.");
        return da->make_dir(p_dir);
    }
    return d->make_dir(p_dir);
}

// Chooses between d and a temporary access object just as make_dir does; only the final call
// differs, as it also creates missing parent directories.
Error _Directory::make_dir_recursive(String p_dir) {
    ERR_FAIL_COND_V_MSG(!d, ERR_UNCONFIGURED, "Directory must be opened before use.");
    if (!p_dir.is_rel_path()) {
        DirAccessRef da = DirAccess::create_for_path(p_dir);
        ERR_FAIL_COND_V_MSG(!da, ERR_CANT_CREATE, "Cannot create DirAccess for path '" + p_dir + "'.");
        return da->make_dir_recursive(p_dir);
    }
    return d->make_dir_recursive(p_dir);
}

bool _Directory::file_exists(String p_file) {
    ERR_FAIL_COND_V_MSG(!d, false, "Directory must be opened before use.");
    if (!p_file.is_rel_path()) {
        // A full path needs no directory as its base, so the file layer is asked directly.
        return FileAccess::exists(p_file);
    }
    return d->file_exists(p_file);
}

bool _Directory::dir_exists(String p_dir) {
    ERR_FAIL_COND_V_MSG(!d, false, "Directory must be opened before use.");
    if (!p_dir.is_rel_path()) {
        DirAccessRef da = DirAccess::create_for_path(p_dir);
        // If no access object can be made for the path, the answer is a plain false with no
        // message, because a question about existence should not count as a failure.
        return da && da->dir_exists(p_dir);
    }
    return d->dir_exists(p_dir);
}

uint64_t _Directory::get_space_left() {
    ERR_FAIL_COND_V_MSG(!d, 0, "Directory must be opened before use.");
    // Integer division comes first, so the result is in bytes rounded down to a multiple of 1024:
    // 5000 becomes 4 * 1024 = 4096, and anything under 1024 becomes 0.
    return d->get_space_left() / 1024 * 1024;
}

Error _Directory::copy(String p_from, String p_to) {
    ERR_FAIL_COND_V_MSG(!d, ERR_UNCONFIGURED, "Directory must be opened before use.");
    return d->copy(p_from, p_to);
}

Error _Directory::rename(String p_from, String p_to) {
    ERR_FAIL_COND_V_MSG(!d, ERR_UNCONFIGURED, "Directory must be opened before use.");
    // Refuses names that stand for no entry or for the directory itself or its parent, before
    // anything on disk is looked at.
    ERR_FAIL_COND_V_MSG(p_from.empty() || p_from == "." || p_from == "..", ERR_INVALID_PARAMETER,
                        "Invalid path to rename.");
    if (!p_from.is_rel_path()) {
        DirAccessRef da = DirAccess::create_for_path(p_from);
        ERR_FAIL_COND_V_MSG(!da, ERR_CANT_CREATE, "Cannot create DirAccess for path '" + p_from + "'.");
        // The source must exist as a file or as a directory, which gives the caller a clear
        // ERR_DOES_NOT_EXIST. The target is not examined here, so what happens to an existing one
        // is up to the access object.
        ERR_FAIL_COND_V_MSG(!da->file_exists(p_from) && !da->dir_exists(p_from), ERR_DOES_NOT_EXIST,
                            "File or directory does not exist.");
        return da->rename(p_from, p_to);
    }
    ERR_FAIL_COND_V_MSG(!d->file_exists(p_from) && !d->dir_exists(p_from), ERR_DOES_NOT_EXIST,
                        "File or directory does not exist.");
    return d->rename(p_from, p_to);
}

Error _Directory::remove(String p_name) {
    ERR_FAIL_COND_V_MSG(!d, ERR_UNCONFIGURED, "Directory must be opened before use.");
    // The same split as in make_dir, but without the existence test that rename makes; a missing
    // entry is left for the access object to report.
    if (!p_name.is_rel_path()) {
        DirAccessRef da = DirAccess::create_for_path(p_name);
        ERR_FAIL_COND_V_MSG(!da, ERR_CANT_CREATE, "Cannot create DirAccess for path '" + p_name + "'.");
        return da->remove(p_name);
    }
    return d->remove(p_name);
}

void _Directory::_bind_methods() {
    ClassDB::bind_method("open", &_Directory::open);
    ClassDB::bind_method("list_dir_begin", &_Directory::list_dir_begin, false, false);
    ClassDB::bind_method("get_next", &_Directory::get_next);
    ClassDB::bind_method("current_is_dir", &_Directory::current_is_dir);
    ClassDB::bind_method("list_dir_end", &_Directory::list_dir_end);
    ClassDB::bind_method("get_drive_count", &_Directory::get_drive_count);
    ClassDB::bind_method("get_drive", &_Directory::get_drive);
    ClassDB::bind_method("get_current_drive", &_Directory::get_current_drive);
    ClassDB::bind_method("change_dir", &_Directory::change_dir);
    ClassDB::bind_method("get_current_dir", &_Directory::get_current_dir);
    ClassDB::bind_method("make_dir", &_Directory::make_dir);
    ClassDB::bind_method("make_dir_recursive", &_Directory::make_dir_recursive);
    ClassDB::bind_method("file_exists", &_Directory::file_exists);
    ClassDB::bind_method("dir_exists", &_Directory::dir_exists);
    ClassDB::bind_method("get_space_left", &_Directory::get_space_left);
    ClassDB::bind_method("copy", &_Directory::copy);
    ClassDB::bind_method("rename", &_Directory::rename);
    ClassDB::bind_method("remove", &_Directory::remove);
}

// -- Marshalling --------------------------------------------------------------------------------------

_Marshalls *_Marshalls::singleton = nullptr;

namespace {

// The bytes of base64 text, or false when a character lies outside ASCII: the alphabet is ASCII,
// and cutting wider characters to their low byte would read text that is not base64 as if it were.
bool _base64_bytes(const String &p_str, CharString &r_bytes) {
    // The cast makes the test unsigned, so a negative character value would also count as too
    // large. On false r_bytes is left untouched, and callers must not decode from it.
    for (int i = 0; i < p_str.length(); i++) {
        if ((uint32_t)p_str[i] > 0x7F) {
            return false;
        }
    }
    // Every character is now known to fit one byte, so the result has exactly as many bytes as
    // p_str has characters. The callers rely on this when they pass the string's length to the
    // decoder.
    r_bytes = p_str.ascii();
    return true;
}

} // namespace

String _Marshalls::variant_to_base64(const Variant &p_var, bool p_full_objects) {
    int len = 0;
    // The first pass measures and the second writes, as in store_var. p_full_objects must be the
    // same in both, or the measured length would not fit the data.
    Error err = encode_variant(p_var, nullptr, len, p_full_objects);
    ERR_FAIL_COND_V_MSG(err != OK, "", "Error when trying to encode Variant.");

    PoolVector<uint8_t> buff;
    err = buff.resize(len);
    ERR_FAIL_COND_V_MSG(err != OK, "", "Error when trying to encode Variant.");
    PoolVector<uint8_t>::Write w = buff.write();
    err = encode_variant(p_var, w.ptr(), len, p_full_objects);
    ERR_FAIL_COND_V_MSG(err != OK, "", "Error when trying to encode Variant.");

    String ret = CryptoCore::b64_encode_to_string(w.ptr(), len);
    ERR_FAIL_COND_V(ret == "", ret);
    return ret;
}

Variant _Marshalls::base64_to_variant(const String &p_str, bool p_allow_objects) {
    const int strlen = p_str.length();
    CharString cstr;
    const bool ascii = _base64_bytes(p_str, cstr);

    PoolVector<uint8_t> buf;
    // Four base64 characters hold three bytes, and one spare byte keeps the buffer from being
    // empty. Eight characters give 8 / 4 * 3 + 1 = 7 bytes of room for at most 6 decoded bytes.
    ERR_FAIL_COND_V(buf.resize(strlen / 4 * 3 + 1) != OK, Variant());
    PoolVector<uint8_t>::Write w = buf.write();

    size_t len = 0;
    // This must come before the decode: when ascii is false cstr is still empty, yet the decoder
    // is told to read strlen bytes from it.
    ERR_FAIL_COND_V_MSG(!ascii, Variant(), "Base64 text may hold ASCII characters only.");
    ERR_FAIL_COND_V(CryptoCore::b64_decode(&w[0], buf.size(), &len, (unsigned char *)cstr.get_data(), strlen) != OK,
                    Variant());

    Variant v;
    // Only the len bytes that were really decoded are passed on, not the whole buffer, which is
    // larger. Objects are refused unless p_allow_objects is set.
    const Error err = decode_variant(v, &w[0], (int)len, nullptr, p_allow_objects);
    ERR_FAIL_COND_V_MSG(err != OK, Variant(), "Error when trying to decode Variant.");
    return v;
}

String _Marshalls::raw_to_base64(const PoolVector<uint8_t> &p_arr) {
    PoolVector<uint8_t>::Read r = p_arr.read();
    String ret = CryptoCore::b64_encode_to_string(r.ptr(), p_arr.size());
    // An empty result is treated as an error. An empty array has nothing to encode, so it also
    // ends up here and returns the empty string with an error message.
    ERR_FAIL_COND_V(ret == "", ret);
    return ret;
}

PoolVector<uint8_t> _Marshalls::base64_to_raw(const String &p_str) {
    const int strlen = p_str.length();
    CharString cstr;
    const bool ascii = _base64_bytes(p_str, cstr);

    size_t arr_len = 0;
    PoolVector<uint8_t> buf;
    {
        // The block ends the write access before the array is cut to its real size. The text
        // "QUI=" gets a buffer of 4 / 4 * 3 + 1 = 4 bytes, decodes to 2, and the array returned
        // has size 2.
        ERR_FAIL_COND_V(buf.resize(strlen / 4 * 3 + 1) != OK, PoolVector<uint8_t>());
        PoolVector<uint8_t>::Write w = buf.write();
        ERR_FAIL_COND_V_MSG(!ascii, PoolVector<uint8_t>(), "Base64 text may hold ASCII characters only.");
        ERR_FAIL_COND_V(CryptoCore::b64_decode(&w[0], buf.size(), &arr_len, (unsigned char *)cstr.get_data(), strlen) !=
                            OK,
                        PoolVector<uint8_t>());
    }
    (void)buf.resize((int)arr_len); // a private buffer shrinks in place
    return buf;
}

String _Marshalls::utf8_to_base64(const String &p_str) {
    // The text is encoded from its UTF-8 bytes, so the length used is the byte count and not the
    // number of characters. cstr must stay alive while the encoder reads from its pointer.
    const CharString cstr = p_str.utf8();
    String ret = CryptoCore::b64_encode_to_string((const uint8_t *)cstr.get_data(), cstr.length());
    ERR_FAIL_COND_V(ret == "", ret);
    return ret;
}

String _Marshalls::base64_to_utf8(const String &p_str) {
    const int strlen = p_str.length();
    CharString cstr;
    const bool ascii = _base64_bytes(p_str, cstr);

    PoolVector<uint8_t> buf;
    // The second added byte makes room for the terminator written after decoding. Eight characters
    // give 8 bytes of buffer: up to 6 of text, and the zero at index 6 at the latest.
    ERR_FAIL_COND_V(buf.resize(strlen / 4 * 3 + 1 + 1) != OK, String());
    PoolVector<uint8_t>::Write w = buf.write();

    size_t len = 0;
    ERR_FAIL_COND_V_MSG(!ascii, String(), "Base64 text may hold ASCII characters only.");
    ERR_FAIL_COND_V(CryptoCore::b64_decode(&w[0], buf.size(), &len, (unsigned char *)cstr.get_data(), strlen) != OK,
                    String());
    // String::utf8 is given only a pointer, so it depends on this zero to find the end of the
    // text.
    w[len] = 0;
    return String::utf8((const char *)&w[0]);
}

void _Marshalls::_bind_methods() {
    ClassDB::bind_method("variant_to_base64", &_Marshalls::variant_to_base64, false);
    ClassDB::bind_method("base64_to_variant", &_Marshalls::base64_to_variant, false);
    ClassDB::bind_method("raw_to_base64", &_Marshalls::raw_to_base64);
    ClassDB::bind_method("base64_to_raw", &_Marshalls::base64_to_raw);
    ClassDB::bind_method("utf8_to_base64", &_Marshalls::utf8_to_base64);
    ClassDB::bind_method("base64_to_utf8", &_Marshalls::base64_to_utf8);
}

// -- JSON ---------------------------------------------------------------------------------------------

_JSON *_JSON::singleton = nullptr;

void JSONParseResult::_bind_methods() {
    ClassDB::bind_method("get_error", &JSONParseResult::get_error);
    ClassDB::bind_method("get_error_string", &JSONParseResult::get_error_string);
    ClassDB::bind_method("get_error_line", &JSONParseResult::get_error_line);
    ClassDB::bind_method("get_result", &JSONParseResult::get_result);
    ClassDB::bind_method("set_error", &JSONParseResult::set_error);
    ClassDB::bind_method("set_error_string", &JSONParseResult::set_error_string);
    ClassDB::bind_method("set_error_line", &JSONParseResult::set_error_line);
    ClassDB::bind_method("set_result", &JSONParseResult::set_result);

    const char *cls = "JSONParseResult";
    // The value is an int in C++, but this usage flag makes scripts see it as the Error enum.
    ClassDB::add_property(
        cls, PropertyInfo(Variant::OBJECT, "error", PROPERTY_HINT_NONE, "Error", PROPERTY_USAGE_CLASS_IS_ENUM),
        "set_error", "get_error");
    ClassDB::add_property(cls, PropertyInfo(Variant::STRING, "error_string"), "set_error_string", "get_error_string");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "error_line"), "set_error_line", "get_error_line");
    // NIL together with this usage flag means the property may hold any type, as the top level of
    // a JSON text can be an object, an array or a single value.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::NIL, "result", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_NIL_IS_VARIANT),
                          "set_result", "get_result");
}

String _JSON::print(const Variant &p_value, const String &p_indent, bool p_sort_keys) {
    return JSON::print(p_value, p_indent, p_sort_keys);
}

// Always returns a result object, even for broken input, so the caller must look at its error
// field before using the value. Line and message are filled in whatever the outcome, and a failure
// is also printed.
Ref<JSONParseResult> _JSON::parse(const String &p_json) {
    Ref<JSONParseResult> result;
    result.instance();
    Variant value;
    String error_string;
    int error_line = 0;
    const Error err = JSON::parse(p_json, value, error_string, error_line);
    result->set_error(err);
    result->set_error_string(error_string);
    result->set_error_line(error_line);
    result->set_result(value);
    if (err != OK) {
        ERR_PRINT(vformat("Error parsing JSON at line %s: %s", error_line, error_string));
    }
    return result;
}

void _JSON::_bind_methods() {
    ClassDB::bind_method("print", &_JSON::print, "", false);
    ClassDB::bind_method("parse", &_JSON::parse);
}

// -- Threads and locks --------------------------------------------------------------------------------

void _Thread::_start_func(void *p_userdata) {
    // The reference start handed over keeps this object alive until the entry ends.
    Ref<_Thread> *holder = static_cast<Ref<_Thread> *>(p_userdata);
    // The copy takes its own reference before the holder is deleted. In the opposite order the
    // count could reach zero and the object would vanish while this function still uses it.
    Ref<_Thread> self = *holder;
    memdelete(holder);
    // The id as the running thread sees it: start stores its own copy only after this began.
    const String id = itos((int64_t)Thread::get_caller_id());

    // The target is looked up by id and not kept as a pointer, since it may have been freed
    // between start and this moment. A stale id gives null, where a stale pointer would be used
    // unnoticed.
    Object *target = ObjectDB::get_instance(self->target_instance_id);
    if (!target) {
        // Cleared before the macro below, because ERR_FAIL_MSG returns from the function and the
        // thread would otherwise look as if it were still running.
        self->running.store(false);
        ERR_FAIL_MSG(vformat("Could not call function '%s' on previously freed instance to start thread %s.",
                             String(self->target_method), id));
    }

    // Local copies are used from here on; args below points at this copy of userdata, which lives
    // until the call has returned.
    const StringName method = self->target_method;
    const Variant userdata = self->userdata;
    int argc = 0;
    // Userdata that is not nil is always passed. Nil may just mean that none was given, so it is
    // passed only if the method requires an argument, which the branch below finds out.
    if (userdata.get_type() != Variant::NIL) {
        argc = 1;
    } else {
        int params = 0;
        int defaults = 0;
        bool found = false;
        // Searches from the most derived script towards its bases and stops at the first match, so
        // an override's parameters are the ones that count.
        for (Ref<Script> script = Ref<Script>(target->get_script()); script.is_valid() && !found;
             script = script->get_base_script()) {
            List<MethodInfo> methods;
            script->get_script_method_list(&methods);
            for (const List<MethodInfo>::Element *E = methods.front(); E; E = E->next()) {
                if (E->get().name == String(method)) {
                    params = E->get().arguments.size();
                    defaults = E->get().default_arguments.size();
                    found = true;
                    break;
                }
            }
        }
        // No script declares the method, so a native one bound in ClassDB is tried. If that fails
        // too, both counts stay 0 and the method is called without arguments.
        if (!found) {
            MethodBind *bind = ClassDB::get_method(target->get_class_name(), method);
            if (bind) {
                params = bind->get_argument_count();
                defaults = bind->get_default_argument_count();
            }
        }
        // Nil is passed when at least one parameter has no default. One parameter without a
        // default gives 1 > 0, so argc is 1; if it has a default, 1 > 1 is false and the method
        // uses its own value. MAX keeps a negative default count from counting as a required
        // parameter.
        argc = params > MAX(defaults, 0) ? 1 : 0;
    }

    (void)Thread::set_name(method); // a platform without thread names refuses: no matter

    // One slot is enough because argc is 0 or 1; with 0 the slot is filled but not counted as an
    // argument.
    const Variant *args[1] = {&userdata};
    Variant::CallError ce;
    // The result is stored before running is cleared, so the thread never looks finished while ret
    // is still missing.
    self->ret = target->call(method, args, argc, ce);
    if (ce.error == Variant::CallError::CALL_OK) {
        self->running.store(false);
        return;
    }

    String reason;
    switch (ce.error) {
    case Variant::CallError::CALL_ERROR_INVALID_METHOD:
        reason = "Method Not Found";
        break;
    case Variant::CallError::CALL_ERROR_INVALID_ARGUMENT:
        reason = "Invalid Argument #" + itos(ce.argument);
        break;
    case Variant::CallError::CALL_ERROR_TOO_MANY_ARGUMENTS:
        reason = "Too Many Arguments";
        break;
    case Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS:
        reason = "Too Few Arguments";
        break;
    default:
        break;
    }
    // The failed call also ends the run, so the flag is cleared before the macro prints the reason
    // and returns. ret holds whatever the failed call gave back.
    self->running.store(false);
    ERR_FAIL_MSG("Could not call function '" + String(method) + "' to start thread " + id + ": " + reason + ".");
}

Error _Thread::start(Object *p_instance, const StringName &p_method, const Variant &p_userdata, Priority p_requested) {
    // is_active asks the thread object and not the running flag, so the entry having ended is not
    // by itself enough for a new start; wait_to_finish comes first.
    ERR_FAIL_COND_V_MSG(is_active(), ERR_ALREADY_IN_USE, "Thread already started.");
    ERR_FAIL_COND_V(!p_instance, ERR_INVALID_PARAMETER);
    // The method is checked now, on the calling thread, so a misspelled name comes back as an
    // error code instead of showing up later as a message from the new thread.
    ERR_FAIL_COND_V(p_method == StringName() || !p_instance->has_method(p_method), ERR_INVALID_PARAMETER);
    // Checked as an unsigned number, so -1 is refused (and printed as 4294967295) like 3.
    const uint32_t p_priority = static_cast<uint32_t>(p_requested);
    ERR_FAIL_UNSIGNED_INDEX_V(p_priority, PRIORITY_MAX, ERR_INVALID_PARAMETER);

    // All fields are filled before the thread starts, because _start_func reads them without a
    // lock. Clearing ret keeps the result of an earlier run from being returned for this one.
    ret = Variant();
    target_method = p_method;
    target_instance_id = p_instance->get_instance_id();
    userdata = p_userdata;
    // Set before the start: a short entry could finish and clear the flag before this thread got
    // to set it, and it would then stay true for good.
    running.store(true);

    // The entry takes only a plain pointer, so the reference travels in a heap object. _start_func
    // deletes it once it runs; if the thread never starts, this method has to.
    Ref<_Thread> *holder = memnew(Ref<_Thread>(this));
    Thread::Settings settings;
    settings.priority = (Thread::Priority)p_priority;
    thread.start(_start_func, holder, settings);
    if (!thread.is_started()) {
        // Reported by the thread layer; nothing runs, so nothing holds the reference.
        memdelete(holder);
        // Undoes the early setting above. The target fields keep their values, which does no harm
        // because the next start overwrites them.
        running.store(false);
        return ERR_CANT_CREATE;
    }
    return OK;
}

String _Thread::get_id() const {
    return itos((int64_t)thread.get_id());
}

bool _Thread::is_active() const {
    return thread.is_started();
}

// Blocks until the entry ends, then returns what the method returned. It is nil if the method
// returned nothing or the target was already gone.
Variant _Thread::wait_to_finish() {
    ERR_FAIL_COND_V_MSG(!is_active(), Variant(), "Thread must have been started to wait for its completion.");
    // The thread cannot join itself, and its entry still reads the fields cleared below.
    ERR_FAIL_COND_V_MSG(Thread::get_caller_id() == thread.get_id(), Variant(),
                        "A Thread can't wait for itself to finish.");
    // The join must come first: only after it is ret complete, and only then has the entry stopped
    // reading the fields that are cleared below.
    thread.wait_to_finish();
    const Variant r = ret;
    // Dropping userdata releases anything it refers to, so a finished thread does not keep objects
    // alive. ret is not cleared here; the next start does that.
    target_method = StringName();
    target_instance_id = 0;
    userdata = Variant();
    return r;
}

// The entry holds a reference while it runs, so this cannot destroy the object in the middle of a
// call. It only reports a thread that was not waited for and does not join it.
_Thread::~_Thread() {
    ERR_FAIL_COND_MSG(is_active(), "Reference to a Thread object was lost while the thread is still running...");
}

void _Thread::_bind_methods() {
    // A script may leave out the last two arguments: userdata is then nil, which triggers the
    // parameter check in _start_func, and the priority is normal.
    ClassDB::bind_method("start", &_Thread::start, Variant(), PRIORITY_NORMAL);
    ClassDB::bind_method("get_id", &_Thread::get_id);
    ClassDB::bind_method("is_active", &_Thread::is_active);
    ClassDB::bind_method("is_alive", &_Thread::is_alive);
    ClassDB::bind_method("wait_to_finish", &_Thread::wait_to_finish);

    BIND_CLASS_CONSTANT(PRIORITY_LOW);
    BIND_CLASS_CONSTANT(PRIORITY_NORMAL);
    BIND_CLASS_CONSTANT(PRIORITY_HIGH);
}

void _Mutex::lock() {
    pthread_mutex_lock(&mutex);
    // depth is changed only while the mutex is held, so it needs no atomic type. Locking twice
    // takes it from 0 to 1, which records the owner, and then to 2, which leaves the owner alone.
    if (depth++ == 0) {
        owner.store(Thread::get_caller_id(), std::memory_order_relaxed);
    }
}

Error _Mutex::try_lock() {
    // Any nonzero result is reported as busy and leaves depth and owner untouched. A caller that
    // gets ERR_BUSY must not call unlock for this attempt.
    if (pthread_mutex_trylock(&mutex) != 0) {
        return ERR_BUSY;
    }
    if (depth++ == 0) {
        owner.store(Thread::get_caller_id(), std::memory_order_relaxed);
    }
    return OK;
}

void _Mutex::unlock() {
    // Only the holder may release: the owner field is its own id only while it holds the mutex.
    if (owner.load(std::memory_order_relaxed) != Thread::get_caller_id()) {
        // A call from a thread that does not hold the mutex is ignored without a message, and
        // depth stays correct for the real holder.
        return;
    }
    // Only the last of nested unlocks clears the owner: from 2 to 1 it stays, from 1 to 0 it goes.
    // This must happen before the mutex is released, since the next holder may store its id at
    // once and would have it overwritten.
    if (--depth == 0) {
        owner.store(Thread::UNASSIGNED_ID, std::memory_order_relaxed);
    }
    // Runs for every level, not just the last, because each lock or successful try_lock also took
    // the underlying mutex once.
    pthread_mutex_unlock(&mutex);
}

void _Mutex::_bind_methods() {
    ClassDB::bind_method("lock", &_Mutex::lock);
    ClassDB::bind_method("try_lock", &_Mutex::try_lock);
    ClassDB::bind_method("unlock", &_Mutex::unlock);
}

// Blocks until a post is available and then returns OK; there is no other result, so scripts need
// not check it.
Error _Semaphore::wait() {
    semaphore.wait();
    return OK;
}

Error _Semaphore::post() {
    semaphore.post();
    return OK;
}

// Never blocks. ERR_BUSY means there was no post to take at that moment, the same code that
// _Mutex::try_lock uses.
Error _Semaphore::try_wait() {
    return semaphore.try_wait() ? OK : ERR_BUSY;
}

void _Semaphore::_bind_methods() {
    ClassDB::bind_method("wait", &_Semaphore::wait);
    ClassDB::bind_method("post", &_Semaphore::post);
    ClassDB::bind_method("try_wait", &_Semaphore::try_wait);
}
