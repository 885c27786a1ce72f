#include "core/io/script_source_file.h"

#include "core/error/error_macros.h"
#include "core/io/file_access.h"
#include "core/io/safe_save.h"
#include "core/templates/vector.h"

namespace ScriptSourceFile {

namespace {

// Sources are text: anything near the size limit of one string is not one.
constexpr uint64_t MAX_LENGTH = uint64_t(1) << 30;

String invalid_unicode_message(const String &p_path) {
    return "Script '" + p_path +
           "' contains invalid unicode (UTF-8), so it was not loaded. Please ensure that scripts are saved in valid "
           "UTF-8 unicode.";
}

} // namespace

Error load_source_code(const String &p_path, String &r_source, Wording p_wording) {
    const bool text_file = p_wording == Wording::TEXT_FILE;
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f && err == OK) {
        err = ERR_CANT_OPEN; // no file, whatever the opener said
    }
    if (text_file) {
        ERR_FAIL_COND_V_MSG(err, err, "Cannot open TextFile '" + p_path + "'.");
    }
    ERR_FAIL_COND_V_MSG(err, err, "Cannot open file '" + p_path + "'.");
    const uint64_t len = f->get_len();
    if (text_file) {
        ERR_FAIL_COND_V_MSG(len > MAX_LENGTH, ERR_FILE_CORRUPT, "TextFile '" + p_path + "' is too large.");
    }
    ERR_FAIL_COND_V_MSG(len > MAX_LENGTH, ERR_FILE_CORRUPT, "Script file too large: '" + p_path + "'.");
    // One byte more than the data: an empty file still has a buffer (the decoder refuses a null
    // one), and the zero after the data ends the text. The buffer is `w` and the text `s` because
    // the text resource's report names its failed decode by that very expression.
    Vector<uint8_t> w;
    ERR_FAIL_COND_V(w.resize(int(len) + 1) != OK, ERR_OUT_OF_MEMORY);
    const uint64_t r = f->get_buffer(w.ptrw(), len);
    f.reset();
    ERR_FAIL_COND_V(r != len, ERR_CANT_OPEN);
    w.write[int(len)] = 0;
    String s;
    if (text_file) {
        ERR_FAIL_COND_V_MSG(s.parse_utf8((const char *)w.ptr()), ERR_INVALID_DATA, invalid_unicode_message(p_path));
    } else if (s.parse_utf8((const char *)w.ptr())) {
        ERR_FAIL_V_MSG(ERR_INVALID_DATA, invalid_unicode_message(p_path));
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
