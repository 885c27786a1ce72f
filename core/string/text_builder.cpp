/*
 * Appending only records a chunk and adds to a running length. join() then allocates once from
 * that length and replays the append order, taking each chunk from one of two lists through that
 * list's own cursor.
 */
#include "core/string/text_builder.h"

#include <cstring>

#include "core/error/error_macros.h"

TextBuilder &TextBuilder::append(const String &p_string) {
    if (p_string.empty()) {
        return *this;
    }
    // Subtracting from the limit keeps the check itself from overflowing. A refused chunk leaves
    // the lists and the length as they were.
    ERR_FAIL_COND_V_MSG(p_string.length() > INT32_MAX - string_length, *this, "The joined text would be too long.");
    strings.push_back(p_string);
    appended.push_back(-1);
    string_length += p_string.length();
    return *this;
}

TextBuilder &TextBuilder::append(const char *p_cstring) {
    ERR_FAIL_NULL_V(p_cstring, *this);
    const size_t len = strlen(p_cstring);
    ERR_FAIL_COND_V_MSG(len > (size_t)INT32_MAX - (size_t)string_length, *this, "The joined text would be too long.");
    c_strings.push_back(p_cstring);
    // A length is zero or more, so it cannot be mistaken for the -1 that marks a String.
    appended.push_back((int32_t)len);
    string_length += (int32_t)len;
    return *this;
}

String TextBuilder::join() const {
    if (string_length == 0) {
        return String();
    }
    String result;
    // The extra element holds the terminator.
    ERR_FAIL_COND_V(result.resize(string_length + 1) != OK, String());
    CharType *out = result.ptrw();
    int written = 0;
    int next_string = 0;
    int next_c_string = 0;
    for (int i = 0; i < appended.size(); i++) {
        if (appended[i] == -1) {
            const String &chunk = strings[next_string++];
            memcpy(out + written, chunk.c_str(), chunk.length() * sizeof(CharType));
            written += chunk.length();
        } else {
            const uint8_t *bytes = (const uint8_t *)c_strings[next_c_string++];
            for (int32_t j = 0; j < appended[i]; j++) {
                out[written++] = bytes[j]; // zero-extended
            }
        }
    }
    out[written] = 0;
    return result;
}
