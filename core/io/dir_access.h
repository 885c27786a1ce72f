#ifndef VEXEL_DIR_ACCESS_H
#define VEXEL_DIR_ACCESS_H

// DirAccess: the engine's directory handle. It lists a directory, moves between directories,
// makes and removes directories and files, renames, copies and answers questions about paths and
// drives. A variant per kind of storage supplies the primitives (the host directory, the read-only
// tree of the mounted packs); this class adds the creators, opening by path, the "res://" and
// "user://" translation, recursive creation and removal, and copying.
//
// Ownership: create and open hand the caller a DirAccessRef, which deletes the handle when it
// goes. A handle and its listing belong to one thread at a time.

#include "core/os/memory.h"
#include "core/string/ustring.h"

class DirAccessRef;

class DirAccess {
public:
    // The same three kinds, with the same values, as FileAccess::AccessType.
    enum AccessType : int32_t { ACCESS_RESOURCES = 0, ACCESS_USERDATA = 1, ACCESS_FILESYSTEM = 2, ACCESS_MAX };

    typedef DirAccess *(*CreateFunc)();

private:
    AccessType _access_type = ACCESS_FILESYSTEM;
    static CreateFunc create_func[ACCESS_MAX]; // null until the platform registers its variant

    template <class T> static DirAccess *_create_builtin() { return memnew(T); }

protected:
    // The host path for p_path by this handle's access type. Unlike the file form it keeps
    // backslashes and replaces only the first "res:/" or "user:/".
    String fix_path(const String &p_path) const;

public:
    // -- Operations (virtual, in slot order) ------------------------------------------------------

    virtual Error list_dir_begin() = 0; // starts a listing of the current directory
    virtual String get_next() = 0;      // next name of the listing; empty when done
    virtual bool current_is_dir() const = 0;
    virtual bool current_is_hidden() const = 0;
    virtual void list_dir_end() = 0;

    virtual int get_drive_count() = 0;
    virtual String get_drive(int p_drive) = 0;
    // Index of the first drive whose (lower-cased) name begins the current directory; 0 when none.
    virtual int get_current_drive();
    virtual bool drives_are_shortcuts() { return false; }

    [[nodiscard]] virtual Error change_dir(String p_dir) = 0;
    virtual String get_current_dir() = 0;
    virtual String get_current_dir_without_drive() { return get_current_dir(); }
    [[nodiscard]] virtual Error make_dir(String p_dir) = 0; // one level
    // Every missing level of p_dir; levels that exist are not errors.
    [[nodiscard]] virtual Error make_dir_recursive(String p_dir);
    // Removes every file and directory below the current directory, which itself stays.
    [[nodiscard]] virtual Error erase_contents_recursive();

    virtual bool file_exists(String p_file) = 0;
    virtual bool dir_exists(String p_dir) = 0;
    virtual uint64_t get_space_left() = 0;

    // Streams p_from into p_to; p_chmod_flags -1 keeps the new file's permissions as made.
    [[nodiscard]] virtual Error copy(String p_from, String p_to, int p_chmod_flags = -1);
    [[nodiscard]] virtual Error rename(String p_from, String p_to) = 0;
    [[nodiscard]] virtual Error remove(String p_name) = 0; // a file or an empty directory

    virtual bool is_link(String p_file) = 0;
    virtual String read_link(String p_file) = 0;
    [[nodiscard]] virtual Error create_link(String p_source, String p_target) = 0;
    // Makes the entries of folder p_dir durable (a rename into it survives a power loss): fsync of
    // the folder for host folders. The default answers OK, for variants with nothing beneath them.
    [[nodiscard]] virtual Error sync_dir(const String &p_dir) {
        (void)p_dir;
        return OK;
    }

    virtual String get_filesystem_type() const = 0;

    virtual ~DirAccess() {}

    AccessType get_access_type() const { return _access_type; }

    // -- Class-wide operations --------------------------------------------------------------------

    // A new handle of the variant registered for the type, or null (silently) when none is. The
    // resources and user kinds start in "res://" and "user://"; the file-system kind where the
    // variant starts.
    static DirAccessRef create(AccessType p_access);
    static DirAccessRef create_for_path(const String &p_path);
    // A handle standing in p_path, or null; r_error, when given, receives change_dir's result.
    static DirAccessRef open(const String &p_path, Error *r_error = nullptr);

    template <class T> static void make_default(AccessType p_access) {
        ERR_FAIL_INDEX(p_access, ACCESS_MAX);
        create_func[p_access] = _create_builtin<T>;
    }
    static void set_create_func(AccessType p_access, CreateFunc p_func);
    static CreateFunc get_create_func(AccessType p_access);

    DirAccess() {}
    DirAccess(const DirAccess &) = delete;
    DirAccess &operator=(const DirAccess &) = delete;
};

// The owner of one handle: deletes it (and so closes it) when it goes. Every public creator returns
// one, so no path of a caller can leak or double-free a handle.
class DirAccessRef : public OwnedPtr<DirAccess> {
public:
    using OwnedPtr<DirAccess>::OwnedPtr;
};

#endif // VEXEL_DIR_ACCESS_H
