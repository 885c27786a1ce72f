/*
 * Picks a storage variant through a table of factory functions indexed by access type, translates
 * engine paths to host paths, and builds compound operations out of the virtual primitives. create
 * tags a new handle with its kind before moving it, and create_for_path and open both go through
 * create. Recursive removal walks the tree by moving the handle itself, one listing at a time, so
 * nothing else may use the handle meanwhile. Copying does not touch the handle's current
 * directory: it streams between two FileAccess objects.
 */
#include "core/io/dir_access.h"

#include "core/io/file_access.h"
#include "core/templates/list.h"

// Filled with nulls before any dynamic initializer runs, so a variant may be registered during
// static initialization.
DirAccess::CreateFunc DirAccess::create_func[ACCESS_MAX] = {};

// -- Creation -------------------------------------------------------------------------------------

void DirAccess::set_create_func(AccessType p_access, CreateFunc p_func) {
    ERR_FAIL_INDEX(p_access, ACCESS_MAX);
    create_func[p_access] = p_func;
}

DirAccess::CreateFunc DirAccess::get_create_func(AccessType p_access) {
    ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
    return create_func[p_access];
}

DirAccessRef DirAccess::create(AccessType p_access) {
    ERR_FAIL_INDEX_V(p_access, ACCESS_MAX, nullptr);
    if (!create_func[p_access]) {
        return DirAccessRef();
    }
    DirAccessRef da(create_func[p_access]());
    if (!da) {
        return DirAccessRef();
    }
    da->_access_type = p_access;
    // A failed change leaves the object where its variant put it; the caller finds out on use.
    if (p_access == ACCESS_RESOURCES) {
        (void)da->change_dir("res://");
    } else if (p_access == ACCESS_USERDATA) {
        (void)da->change_dir("user://");
    }
    return da;
}

DirAccessRef DirAccess::create_for_path(const String &p_path) {
    if (p_path.begins_with("res://")) {
        return create(ACCESS_RESOURCES);
    }
    if (p_path.begins_with("user://")) {
        return create(ACCESS_USERDATA);
    }
    return create(ACCESS_FILESYSTEM);
}

DirAccessRef DirAccess::open(const String &p_path, Error *r_error) {
    DirAccessRef da = create_for_path(p_path);
    ERR_FAIL_COND_V_MSG(!da, nullptr, "Cannot create DirAccess for path '" + p_path + "'.");

    Error err = da->change_dir(p_path);
    if (r_error) {
        *r_error = err;
    }
    // On failure the local handle is deleted on return, so the caller gets either a handle
    // standing in p_path or null.
    if (err != OK) {
        return DirAccessRef();
    }
    return da;
}

// -- Paths ----------------------------------------------------------------------------------------

String DirAccess::fix_path(const String &p_path) const {
    switch (_access_type) {
    case ACCESS_RESOURCES: {
        String resource_path;
        // When no project path can be obtained, the path falls through and is returned
        // untranslated.
        if (FileAccess::get_project_resource_path(resource_path) && p_path.begins_with("res://")) {
            if (!resource_path.empty()) {
                return p_path.replace_first("res:/", resource_path);
            }
            return p_path.replace_first("res://", "");
        }
    } break;
    case ACCESS_USERDATA: {
        if (p_path.begins_with("user://")) {
            String data_dir = FileAccess::get_user_data_dir();
            if (!data_dir.empty()) {
                return p_path.replace_first("user:/", data_dir);
            }
            return p_path.replace_first("user://", "");
        }
    } break;
    case ACCESS_FILESYSTEM:
    case ACCESS_MAX:
        break;
    }
    return p_path;
}

int DirAccess::get_current_drive() {
    // Both sides are lower-cased, so "C:/Games" matches a drive reported as "c:". Index 0
    // therefore means either the first drive or no match.
    String path = get_current_dir().to_lower();
    const int count = get_drive_count();
    for (int i = 0; i < count; i++) {
        String d = get_drive(i).to_lower();
        if (path.begins_with(d)) {
            return i;
        }
    }
    return 0;
}

// -- Recursive creation and removal ---------------------------------------------------------------

Error DirAccess::make_dir_recursive(String p_dir) {
    if (p_dir.length() < 1) {
        return OK;
    }

    String full_dir = p_dir.is_abs_path() ? p_dir : get_current_dir().plus_file(p_dir);
    // Done before the prefix tests and the split, which look only for forward slashes.
    full_dir = full_dir.replace("\\", "/");

    String base;
    if (full_dir.begins_with("res://")) {
        base = "res://";
    } else if (full_dir.begins_with("user://")) {
        base = "user://";
    } else if (full_dir.begins_with("//")) {
        // A network root: //server/share/.
        int pos = full_dir.find("/", 2);
        ERR_FAIL_COND_V(pos < 0, ERR_INVALID_PARAMETER);
        // The base ends with the slash after the share: for "//server/share/a" the slashes are
        // found at 8 and 14, giving "//server/share/". Without that closing slash the path is
        // refused.
        pos = full_dir.find("/", pos + 1);
        ERR_FAIL_COND_V(pos < 0, ERR_INVALID_PARAMETER);
        base = full_dir.substr(0, pos + 1);
    } else if (full_dir.begins_with("/")) {
        base = "/";
    } else if (full_dir.find(":/") != -1) {
        base = full_dir.substr(0, full_dir.find(":/") + 2);
    } else {
        ERR_FAIL_V(ERR_INVALID_PARAMETER);
    }

    // The base is taken off before simplifying and splitting, so its own slashes do not turn into
    // levels to create.
    full_dir = full_dir.replace_first(base, "").simplify_path();
    Vector<String> subdirs = full_dir.split("/");

    String curpath = base;
    for (int i = 0; i < subdirs.size(); i++) {
        curpath = curpath.plus_file(subdirs[i]);
        Error err = make_dir(curpath);
        // Each level is simply attempted, with no existence test first, so a level made by someone
        // else in the meantime does no harm.
        if (err != OK && err != ERR_ALREADY_EXISTS) {
            ERR_FAIL_V_MSG(err, "Could not create directory: " + curpath);
        }
    }
    return OK;
}

Error DirAccess::erase_contents_recursive() {
    List<String> dirs;
    List<String> files;

    Error err = list_dir_begin();
    if (err != OK) {
        return err;
    }
    // The names are collected in full and the listing closed before anything is removed, since the
    // recursion below starts a new listing on this same handle.
    const String here = get_current_dir();
    String n = get_next();
    while (!n.empty()) {
        if (n != "." && n != "..") {
            // A link is removed, never entered: what it points to lies outside this tree.
            if (current_is_dir() && !is_link(here.plus_file(n))) {
                dirs.push_back(n);
            } else {
                files.push_back(n);
            }
        }
        n = get_next();
    }
    list_dir_end();

    for (List<String>::Element *E = dirs.front(); E; E = E->next()) {
        err = change_dir(E->get());
        if (err != OK) {
            return err;
        }
        // The subdirectory has to be emptied first, because remove takes only an empty directory.
        // The handle then steps back up, as the path given to remove is built from the current
        // directory.
        err = erase_contents_recursive();
        if (err != OK) {
            (void)change_dir("..");
            return err;
        }
        err = change_dir("..");
        // Stops here, because with the handle still inside the child the next names would be
        // resolved against the wrong directory.
        if (err != OK) {
            return err;
        }
        err = remove(get_current_dir().plus_file(E->get()));
        if (err != OK) {
            return err;
        }
    }
    for (List<String>::Element *E = files.front(); E; E = E->next()) {
        err = remove(get_current_dir().plus_file(E->get()));
        if (err != OK) {
            return err;
        }
    }
    return OK;
}

// -- Copying --------------------------------------------------------------------------------------

Error DirAccess::copy(String p_from, String p_to, int p_chmod_flags) {
    Error err;
    FileAccessRef fsrc = FileAccess::open(p_from, FileAccess::READ, &err);
    if (!fsrc) {
        ERR_PRINT("Failed to open " + p_from);
        return err;
    }

    FileAccessRef fdst = FileAccess::open(p_to, FileAccess::WRITE, &err);
    if (!fdst) {
        ERR_PRINT("Failed to open " + p_to);
        return err;
    }

    // The size is measured once, by seeking to the end, and decides how much the loop copies.
    fsrc->seek_end(0);
    uint64_t size = fsrc->get_position();
    fsrc->seek(0);

    static const uint64_t COPY_BUFFER_LIMIT = 65536;
    const uint64_t buffer_size = MIN(size, COPY_BUFFER_LIMIT);
    // An empty source needs no buffer: the loop is skipped and the copy still succeeds.
    uint8_t *buffer = buffer_size ? (uint8_t *)Memory::alloc_static(buffer_size) : nullptr;

    err = (buffer_size && !buffer) ? ERR_OUT_OF_MEMORY : OK;
    // A 150,000-byte file takes three rounds, of 65,536, 65,536 and 18,928 bytes. A write error is
    // noticed at the top of the next round, or after the flush for the last one.
    while (err == OK && size > 0) {
        if (fsrc->get_error() != OK) {
            err = fsrc->get_error();
            break;
        }
        if (fdst->get_error() != OK) {
            err = fdst->get_error();
            break;
        }
        const int64_t bytes_read = (int64_t)fsrc->get_buffer(buffer, buffer_size);
        // A read that yields nothing while bytes are still due ends the copy as failed; otherwise
        // size would stop shrinking and the loop would not end.
        if (bytes_read <= 0 || (uint64_t)bytes_read > buffer_size) {
            err = FAILED;
            break;
        }
        fdst->store_buffer(buffer, bytes_read);
        // The last read may return more than is due if the source has grown; MIN keeps the
        // unsigned count from wrapping.
        size -= MIN((uint64_t)bytes_read, size);
    }

    // The last writes may only fail when they leave the stream buffer, or at close when the file is
    // saved through a temporary one: a copy that did not reach the disk is not a success.
    if (err == OK) {
        fdst->flush();
        Error werr = fdst->get_error();
        // An end-of-file state is not a failed write, so it does not fail the copy.
        if (werr != OK && werr != ERR_FILE_EOF) {
            err = werr;
        }
    }
    if (err == OK) {
        fdst->close();
        Error werr = fdst->get_error();
        if (werr != OK && werr != ERR_FILE_EOF) {
            err = werr;
        }
    }

    // Comes after the close, so the mode is applied to the finished file under its final name.
    if (err == OK && p_chmod_flags != -1) {
        err = FileAccess::set_unix_permissions(p_to, p_chmod_flags);
        // Inside a pack, or a variant that cannot set permissions: best effort is enough.
        if (err == ERR_UNAVAILABLE) {
            err = OK;
        }
    }

    if (buffer) {
        Memory::free_static(buffer);
    }
    return err;
}
