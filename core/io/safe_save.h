#ifndef VEXEL_SAFE_SAVE_H
#define VEXEL_SAFE_SAVE_H

// SafeSave: the one way the engine replaces a file on disk. Every saver goes through it (settings,
// ConfigFile, compressed files, resources, packs), so that a failure, a crash or a power loss at
// any moment leaves either the whole old file or the whole new one.
//
// What it guarantees:
// - The new content goes to a temporary file beside the target, "<target>.<random>.tmp", created
//   exclusively: it never overwrites, and on failure never deletes, a file that was there already
//   (a user's own "<target>.tmp" included).
// - commit() first makes the temporary file's bytes durable (fsync), then renames it over the
//   target (atomic on one file system), then makes the rename durable (fsync of the folder).
// - Every step is checked; a failure reports, removes the temporary file, leaves the target as it
//   was and returns the error. A SafeSave dropped without commit (an early return) removes its
//   temporary file too.
//
// Use:
//     SafeSave save(p_path);
//     Error err;
//     FileAccessRef f = save.open(&err);
//     if (!f) { return err; }
//     ... write through f (or a wrapper that owns it) ...
//     f->close(); check f->get_error(); f.reset();   // every write checked, the handle gone
//     return save.commit();

#include "core/error/error_list.h"
#include "core/io/file_access.h"
#include "core/string/ustring.h"

class SafeSave {
    String target;
    String temp; // empty until open succeeded
    bool committed = false;

    void _remove_temp();

public:
    explicit SafeSave(const String &p_target);
    ~SafeSave();
    SafeSave(const SafeSave &) = delete;
    SafeSave &operator=(const SafeSave &) = delete;

    // Creates the temporary file and opens it for writing; null with *r_error (when given) set on
    // failure. Once per SafeSave.
    FileAccessRef open(Error *r_error = nullptr);
    // Makes the written file durable and puts it in the target's place (see above). The handle
    // from open, and any wrapper of it, must be closed and deleted first.
    [[nodiscard]] Error commit();

    const String &get_target() const { return target; }
    // A fresh candidate name for p_target's temporary file: "<target>.<8 random hex digits>.tmp".
    // Whoever uses it creates it exclusively and tries another when it is taken.
    static String temp_path_for(const String &p_target);
    const String &get_temp_path() const { return temp; }
};

#endif // VEXEL_SAFE_SAVE_H
