#ifndef VEXEL_FILE_ACCESS_H
#define VEXEL_FILE_ACCESS_H

// FileAccess: the one handle through which the engine reads and writes files: the project's
// resources under "res://", the per-user data under "user://", and plain host paths.
//
// A variant (host file, memory buffer, packed file, ...) supplies the primitives: open, close,
// seek, one byte or a block in and out, end and error state. This class builds the rest on them:
// numbers in either byte order, lines, tokens, CSV records, length-prefixed strings, whole files.
//
// Ownership: create, create_for_path and open hand the caller a FileAccessRef, which deletes the
// handle when it goes. Deleting releases what the handle holds.
// A handle belongs to one thread at a time; nothing here locks.
//
// Sections: access types and creators; primitives (virtual, in slot order); defaults built on
// them; class-wide operations; FileAccessRef.

#include "core/math/math_defs.h"
#include "core/os/memory.h"
#include "core/string/ustring.h"

class FileAccessRef;

class FileAccess {
public:
    // Which path translation a handle applies (fix_path). Values are fixed.
    enum AccessType : int32_t {
        ACCESS_RESOURCES = 0,  // "res://": the project's resources
        ACCESS_USERDATA = 1,   // "user://": the per-user data folder
        ACCESS_FILESYSTEM = 2, // any other path, taken as a host path
        ACCESS_MAX
    };

    // Open modes; also the values scripts see. Bit 2 marks every mode that writes.
    enum ModeFlags {
        READ = 1,
        WRITE = 2,
        READ_WRITE = 3,
        WRITE_READ = 7,
    };

    typedef FileAccess *(*CreateFunc)();
    // Answers the folder "res://" stands for (empty: the working directory).
    typedef String (*ResourcePathFunc)();

private:
    bool endian_swap = false; // multi-byte numbers big-endian when set
    AccessType _access_type = ACCESS_FILESYSTEM;

    static CreateFunc create_func[ACCESS_MAX]; // null until the platform registers its variant
    static ResourcePathFunc resource_path_func;
    static bool save_and_swap;

    template <class T> static FileAccess *_create_builtin() { return memnew(T); }

protected:
    // The host path to use for p_path, by this handle's access type: backslashes become "/", and
    // every "res:/" or "user:/" is replaced by its folder (or every "res://" / "user://" removed
    // when the folder is empty).
    String fix_path(const String &p_path) const;

    virtual uint32_t _get_unix_permissions(const String &p_file) = 0;
    virtual Error _set_unix_permissions(const String &p_file, uint32_t p_permissions) = 0;
    virtual Error _open(const String &p_path, int p_mode_flags) = 0;
    // Creates p_path, which must not exist yet, and opens it for writing; ERR_ALREADY_EXISTS when
    // anything has that name. Host files do it in one step (O_EXCL), so no one else's file is ever
    // taken over; the default checks, then opens (for variants without concurrent writers).
    [[nodiscard]] virtual Error _open_new(const String &p_path);
    friend class SafeSave;
    virtual uint64_t _get_modified_time(const String &p_file) = 0;
    virtual void _set_access_type(AccessType p_access);

public:
    // -- Primitives and defaults (virtual, in slot order) -----------------------------------------

    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual String get_path() const { return String(); }          // the path as the caller gave it
    virtual String get_path_absolute() const { return String(); } // the path handed to the system

    virtual void seek(uint64_t p_position) = 0;
    virtual void seek_end(int64_t p_position = 0) = 0; // offset from the end; 0 puts it at the end
    virtual uint64_t get_position() const = 0;
    virtual uint64_t get_len() const = 0;
    virtual bool eof_reached() const = 0; // true once a read went past the end

    virtual uint8_t get_8() = 0;
    virtual uint16_t get_16();
    virtual uint32_t get_32();
    virtual uint64_t get_64();
    virtual float get_float();
    virtual double get_double();
    virtual real_t get_real();

    // Bytes placed in p_dst; -1 (all bits set) for a null p_dst with a non-zero length.
    virtual uint64_t get_buffer(uint8_t *p_dst, uint64_t p_length);
    // Up to "\n" or a zero byte (not kept); "\r" is dropped. Empty at the end of the file.
    virtual String get_line();
    // The next run of bytes above 32; empty at the end of the file.
    virtual String get_token();
    // One record; several lines while a quoted field is open. At least one field.
    virtual Vector<String> get_csv_line(const String &p_delim = ",");
    // The whole file from the current position as UTF-8; empty on a short read or bad UTF-8.
    virtual String get_as_utf8_string();

    virtual void set_endian_swap(bool p_swap) { endian_swap = p_swap; }
    virtual Error get_error() const = 0;
    virtual void flush() = 0;
    // Pushes what was written to the file down to the storage device (fsync for host files), so it
    // survives a power loss; also works on a handle opened only to read. The default flushes and
    // answers OK, for variants with nothing durable beneath them.
    [[nodiscard]] virtual Error sync();

    virtual void store_8(uint8_t p_dest) = 0;
    virtual void store_16(uint16_t p_dest);
    virtual void store_32(uint32_t p_dest);
    virtual void store_64(uint64_t p_dest);
    virtual void store_float(float p_dest);
    virtual void store_double(double p_dest);
    virtual void store_real(real_t p_real);
    virtual void store_string(const String &p_string); // UTF-8, no terminator
    virtual void store_line(const String &p_line);     // UTF-8, then "\n"
    virtual void store_csv_line(const Vector<String> &p_values, const String &p_delim = ",");
    virtual void store_pascal_string(const String &p_string); // u32 byte count, then UTF-8
    // Reads what store_pascal_string wrote. A length beyond the rest of the file is refused with a
    // report and the empty String.
    virtual String get_pascal_string();
    virtual void store_buffer(const uint8_t *p_src, uint64_t p_length);

    virtual bool file_exists(const String &p_name) = 0;
    [[nodiscard]] virtual Error reopen(const String &p_path, int p_mode_flags); // _open again on this handle

    virtual ~FileAccess() {}

    bool get_endian_swap() const { return endian_swap; }
    AccessType get_access_type() const { return _access_type; }

    // -- Class-wide operations --------------------------------------------------------------------

    // A new closed handle of the variant registered for the type; null (reported) when none is.
    static FileAccessRef create(AccessType p_access);
    // create by the path's prefix: "res://", "user://" (case matters) or anything else.
    static FileAccessRef create_for_path(const String &p_path);
    // An open handle, or null. Modes that only read are served from the mounted packs first.
    // r_error, when given, receives the variant's open result.
    static FileAccessRef open(const String &p_path, int p_mode_flags, Error *r_error = nullptr);

    static bool exists(const String &p_name);
    static uint64_t get_modified_time(const String &p_file);                         // 0 for packed paths
    static Error set_unix_permissions(const String &p_file, uint32_t p_permissions); // ERR_UNAVAILABLE for packed paths

    // The whole file; empty (reported) when it cannot be opened or read in full.
    static Vector<uint8_t> get_file_as_array(const String &p_path);
    // Lower-case hexadecimal digests of a whole file; empty when it does not open.
    static String get_md5(const String &p_file);
    static String get_sha256(const String &p_file);

    // Registers the variant that create makes for a type. The platform does this for all three
    // types during start-up, before any file is opened.
    template <class T> static void make_default(AccessType p_access) {
        ERR_FAIL_INDEX(p_access, ACCESS_MAX);
        create_func[p_access] = _create_builtin<T>;
    }
    static void set_create_func(AccessType p_access, CreateFunc p_func);
    static CreateFunc get_create_func(AccessType p_access);

    // The project-settings service hands its resource-path query over here when it exists (start-up
    // wires it). While none is set there is no project yet and "res://" paths are not translated.
    static void set_resource_path_func(ResourcePathFunc p_func) { resource_path_func = p_func; }
    // True when the project settings exist; r_path then receives their resource path.
    static bool get_project_resource_path(String &r_path);
    // The OS's user data folder, or empty without an OS.
    static String get_user_data_dir();

    // Process-wide: when on, a host file opened for WRITE only is written beside its target and
    // renamed over it at close (drivers/unix/file_access_unix). Off at start.
    static void set_save_and_swap(bool p_enable) { save_and_swap = p_enable; }
    static bool is_save_and_swap() { return save_and_swap; }

    FileAccess() {}
    FileAccess(const FileAccess &) = delete;
    FileAccess &operator=(const FileAccess &) = delete;
};

// The owner of one handle: deletes it (and so closes it) when it goes, so every early return of a
// reader closes its file. Every public creator returns one.
class FileAccessRef : public OwnedPtr<FileAccess> {
public:
    using OwnedPtr<FileAccess>::OwnedPtr;
};

#endif // VEXEL_FILE_ACCESS_H
