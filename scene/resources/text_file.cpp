#include "scene/resources/text_file.h"

#include "core/io/file_access.h"
#include "core/templates/pool_vector.h"

Error TextFile::load_text(const String &p_path) {
    Error err = OK;
    FileAccessRef f = FileAccess::open(p_path, FileAccess::READ, &err);
    if (!f && err == OK) {
        err = ERR_CANT_OPEN; // no file, whatever the opener said
    }
    ERR_FAIL_COND_V_MSG(err, err, "Cannot open TextFile '" + p_path + "'.");

    const uint64_t len = f->get_len();
    // The length comes from the file system; it must fit one String.
    ERR_FAIL_COND_V_MSG(len > uint64_t(INT32_MAX - 1), ERR_FILE_CORRUPT, "TextFile '" + p_path + "' is too large.");
    PoolVector<uint8_t> buffer;
    ERR_FAIL_COND_V(buffer.resize(int(len) + 1) != OK, ERR_OUT_OF_MEMORY);
    PoolVector<uint8_t>::Write w = buffer.write();
    const uint64_t r = f->get_buffer(w.ptr(), len);
    f->close();
    ERR_FAIL_COND_V(r != len, ERR_CANT_OPEN);
    w[int(len)] = 0;

    // Decoded up to the first zero byte: the text ends there.
    String s;
    ERR_FAIL_COND_V_MSG(s.parse_utf8((const char *)w.ptr()), ERR_INVALID_DATA,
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
