#include "core/io/script_source_file.h"

#include <cstring>

#include "core/error/error_macros.h"
#include "core/io/file_access.h"
#include "core/io/safe_save.h"
#include "core/templates/vector.h"

namespace ScriptSourceFile {

Error load_source_code(const String &p_path, String &r_source) {
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f && err == OK) {
        err = ERR_CANT_OPEN; // no file, whatever the opener said
    }
    ERR_FAIL_COND_V_MSG(err, err, "Cannot open file '" + p_path + "'.");
    const uint64_t len = f->get_len();
    // Script sources are text: anything near the size limit of one string is not one.
    ERR_FAIL_COND_V_MSG(len > (uint64_t(1) << 30), ERR_FILE_CORRUPT, "Script file too large: '" + p_path + "'.");
    // One byte more than the data: an empty file still has a buffer (the decoder refuses a null
    // one), and the zero after the data ends the text.
    Vector<uint8_t> buf;
    ERR_FAIL_COND_V(buf.resize(int(len) + 1) != OK, ERR_OUT_OF_MEMORY);
    const uint64_t r = f->get_buffer(buf.ptrw(), len);
    f.reset();
    ERR_FAIL_COND_V(r != len, ERR_CANT_OPEN);
    buf.write[int(len)] = 0;
    const char *text = reinterpret_cast<const char *>(buf.ptr());
    String s;
    if (s.parse_utf8(text, int(strlen(text)))) {
        ERR_FAIL_V_MSG(ERR_INVALID_DATA, "Script '" + p_path +
                                             "' contains invalid unicode (UTF-8), so it was not loaded. Please "
                                             "ensure that scripts are saved in valid UTF-8 unicode.");
    }
    r_source = s;
    return OK;
}

Error save(const String &p_path, const String &p_source, const String &p_open_message) {
    SafeSave safe_save(p_path);
    Error err = OK;
    FileAccessRef file = safe_save.open(&err);
    if (!file && err == OK) {
        err = ERR_CANT_CREATE;
    }
    if (p_open_message.empty()) {
        ERR_FAIL_COND_V(err, err);
    } else {
        ERR_FAIL_COND_V_MSG(err, err, p_open_message);
    }
    file->store_string(p_source);
    file->close();
    err = file->get_error();
    file.reset();
    if (err != OK && err != ERR_FILE_EOF) {
        return ERR_CANT_CREATE;
    }
    return safe_save.commit();
}

} // namespace ScriptSourceFile
