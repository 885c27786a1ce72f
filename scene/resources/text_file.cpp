#include "scene/resources/text_file.h"

#include "core/io/file_access.h"

Error TextFile::load_text(const String &p_path) {
    Error err;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    ERR_FAIL_COND_V_MSG(err != OK || !f, err != OK ? err : ERR_CANT_OPEN, "Cannot open TextFile '" + p_path + "'.");

    const uint64_t len = f->get_len();
    // The length comes from the file system; it must fit one String.
    ERR_FAIL_COND_V_MSG(len > uint64_t(INT32_MAX), ERR_FILE_CORRUPT, "TextFile '" + p_path + "' is too large.");
    Vector<uint8_t> buffer;
    ERR_FAIL_COND_V(buffer.resize(int(len) + 1) != OK, ERR_OUT_OF_MEMORY);
    const uint64_t r = f->get_buffer(buffer.ptrw(), len);
    ERR_FAIL_COND_V(r != len, ERR_CANT_OPEN);
    buffer.write[int(len)] = 0;

    String s;
    ERR_FAIL_COND_V_MSG(s.parse_utf8((const char *)buffer.ptr(), int(len)), ERR_INVALID_DATA,
                        "Script '" + p_path +
                            "' contains invalid unicode (UTF-8), so it was not loaded. Please ensure that scripts "
                            "are saved in valid UTF-8 unicode.");
    text = s;
    path = p_path;
    return OK;
}

void TextFile::reload_from_path() {
    (void)load_text(path);
}
