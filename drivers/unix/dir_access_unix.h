#ifndef VEXEL_DIR_ACCESS_UNIX_H
#define VEXEL_DIR_ACCESS_UNIX_H

// The host directory. The platform registers it for all three access types at start-up:
//     DirAccess::make_default<DirAccessUnix>(DirAccess::ACCESS_RESOURCES); // and the other two
//
// It keeps its own current directory (an absolute host path), apart from the process's working
// directory. change_dir tests a directory by entering it and going back, under the engine's global
// lock, so the working directory is the same before and after every operation. An object of the
// resources or user kind never leaves its root folder: such a change is refused silently.

#include <dirent.h>

#include "core/io/dir_access.h"
#include "core/templates/list.h"

class DirAccessUnix : public DirAccess {
    DIR *dir_stream = nullptr; // null when no listing is in progress
    bool _cisdir = false;      // the entry last returned by get_next
    bool _cishidden = false;

    // The host folder the access kind may not leave ("" for the file system), and its prefix.
    String _get_root_path() const;
    String _get_root_string() const;

protected:
    String current_dir; // absolute host path; empty when the working directory could not be read

    // The entry name decoded from UTF-8; bytes that are not UTF-8 are taken one per character.
    virtual String fix_unicode_name(const char *p_name) const;
    virtual bool is_hidden(const String &p_name); // begins with "." and is neither "." nor ".."

public:
    virtual Error list_dir_begin() override; // ERR_CANT_OPEN when the directory does not open
    // "." and ".." come like any other entry, in the system's order; empty at the end.
    virtual String get_next() override;
    virtual bool current_is_dir() const override { return _cisdir; } // links to directories count
    virtual bool current_is_hidden() const override { return _cishidden; }
    virtual void list_dir_end() override;

    // Drives: "/", the home folder and the file chooser's bookmarks, sorted; built anew each call.
    virtual int get_drive_count() override;
    virtual String get_drive(int p_drive) override;
    virtual int get_current_drive() override; // the longest drive the current directory begins with
    virtual bool drives_are_shortcuts() override { return true; }

    // ERR_INVALID_PARAMETER when the directory cannot be entered; ERR_BUG when the working directory
    // cannot be read or restored.
    virtual Error change_dir(String p_dir) override;
    // "res://..." or "user://..." for those kinds, the host path for the file system.
    virtual String get_current_dir() override;
    virtual Error make_dir(String p_dir) override; // ERR_ALREADY_EXISTS, ERR_CANT_CREATE

    virtual bool file_exists(String p_file) override; // anything but a directory
    virtual bool dir_exists(String p_dir) override;
    virtual uint64_t get_space_left() override; // bytes free to unprivileged users; 0 on failure

    // fsync of the folder, so that a rename into it is durable.
    virtual Error sync_dir(const String &p_dir) override;
    virtual Error rename(String p_path, String p_new_path) override; // FAILED on failure
    virtual Error remove(String p_path) override;                    // FAILED on failure

    virtual bool is_link(String p_file) override;
    virtual String read_link(String p_file) override; // the whole target; "" when it is no link
    virtual Error create_link(String p_source, String p_target) override;

    virtual String get_filesystem_type() const override { return String(); }

    virtual uint64_t get_modified_time(String p_file); // seconds since the epoch; 0 (reported) on failure

    // Fills r_list with the drives, sorted.
    static void list_drives(List<String> *r_list);

    DirAccessUnix();
    virtual ~DirAccessUnix();
};

#endif // VEXEL_DIR_ACCESS_UNIX_H
