#include "core/io/safe_save.h"

#include <random>

#include "core/io/dir_access.h"

namespace {

// Eight hex digits from the system's random source: a name no one else is likely to hold, and
// checked anyway by the exclusive create.
String random_part() {
    static const char *digits = "0123456789abcdef";
    std::random_device source;
    const uint32_t value = (uint32_t)source();
    String part;
    for (int i = 7; i >= 0; i--) {
        part += (CharType)digits[(value >> (i * 4)) & 0xF];
    }
    return part;
}

} // namespace

String SafeSave::temp_path_for(const String &p_target) {
    return p_target + "." + random_part() + ".tmp";
}

SafeSave::SafeSave(const String &p_target) : target(p_target) {}

SafeSave::~SafeSave() {
    if (!committed) {
        _remove_temp();
    }
}

void SafeSave::_remove_temp() {
    if (temp.empty()) {
        return;
    }
    DirAccessRef da = DirAccess::create_for_path(temp);
    if (da) {
        (void)da->remove(temp);
    }
    temp = String();
}

FileAccessRef SafeSave::open(Error *r_error) {
    Error err = ERR_ALREADY_IN_USE;
    if (!temp.empty() || committed) {
        ERR_PRINT("A SafeSave opens its temporary file once.");
    } else {
        // A taken name is tried again with another random part; anything else is the answer.
        for (int attempt = 0; attempt < 8; attempt++) {
            const String candidate = temp_path_for(target);
            FileAccessRef f = FileAccess::create_for_path(candidate);
            if (!f) {
                err = ERR_CANT_CREATE;
                break;
            }
            err = f->_open_new(candidate);
            if (err == ERR_ALREADY_EXISTS) {
                continue;
            }
            if (err == OK) {
                temp = candidate;
                if (r_error) {
                    *r_error = OK;
                }
                return f;
            }
            break;
        }
    }
    if (r_error) {
        *r_error = err;
    }
    return FileAccessRef();
}

Error SafeSave::commit() {
    ERR_FAIL_COND_V_MSG(temp.empty() || committed, ERR_UNCONFIGURED, "Nothing to commit: the save was not opened.");

    // The bytes first: a rename that reaches the disk before the data would leave an empty or
    // short target after a power loss.
    Error err = OK;
    {
        FileAccessRef written = FileAccess::open(temp, FileAccess::READ, &err);
        if (written) {
            err = written->sync();
        }
    }
    if (err != OK) {
        _remove_temp();
        ERR_FAIL_V_MSG(ERR_FILE_CANT_WRITE, "Could not make the new content of '" + target + "' durable.");
    }

    DirAccessRef da = DirAccess::create_for_path(target);
    if (!da) {
        _remove_temp();
        ERR_FAIL_V_MSG(ERR_UNAVAILABLE, "Cannot create DirAccess for path '" + target + "'.");
    }
    if (da->rename(temp, target) != OK) {
        const String failed = temp; // the report names it after it is gone
        _remove_temp();
        ERR_FAIL_V_MSG(ERR_FILE_CANT_WRITE, "Could not rename \"" + failed + "\" over \"" + target + "\".");
    }
    committed = true;
    temp = String();
    // The rename itself: without this a power loss may bring the old file back, or none.
    ERR_FAIL_COND_V_MSG(da->sync_dir(target.get_base_dir()) != OK, ERR_FILE_CANT_WRITE,
                        "Could not make the save of '" + target + "' durable.");
    return OK;
}
