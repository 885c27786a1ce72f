#include "scene/resources/text_file.h"

#include "core/io/script_source_file.h"

Error TextFile::load_text(const String &p_path) {
    // The text stays as it was on a failure, which the reader reports.
    const Error err = ScriptSourceFile::load_source_code(p_path, text, ScriptSourceFile::Wording::TEXT_FILE);
    if (err == OK) {
        path = p_path;
    }
    return err;
}

void TextFile::reload_from_path() {
    (void)load_text(path);
}
