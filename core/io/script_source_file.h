#ifndef VEXEL_SCRIPT_SOURCE_FILE_H
#define VEXEL_SCRIPT_SOURCE_FILE_H

// The source files of script languages that keep their scripts as text (VXScript, the languages
// of native libraries): plain UTF-8, nothing else stored in them.

#include "core/error/error_list.h"
#include "core/string/ustring.h"

namespace ScriptSourceFile {

// Whose words a read's reports use. Scripts and the plain text resource read their files alike,
// but name a failed open, a file too large and invalid UTF-8 each in their own way.
enum class Wording : uint8_t {
    SCRIPT,
    TEXT_FILE,
};

// Reads the file at p_path and decodes it as UTF-8 up to its first zero byte into r_source, which
// is left as it was on any failure (reported): the open error, ERR_FILE_CORRUPT for a file larger
// than one text can hold, ERR_CANT_OPEN for a short read, ERR_INVALID_DATA for invalid UTF-8.
[[nodiscard]] Error load_source_code(const String &p_path, String &r_source, Wording p_wording = Wording::SCRIPT);

// Replaces the file at p_path with p_source (no terminator) through a temporary file beside it,
// so that a failure leaves the old file intact and returns the error. p_open_message, when not
// empty, goes with the report of a file that cannot be created.
[[nodiscard]] Error save(const String &p_path, const String &p_source, const String &p_open_message = String());

} // namespace ScriptSourceFile

#endif // VEXEL_SCRIPT_SOURCE_FILE_H
