#ifndef VEXEL_TEXT_BUILDER_H
#define VEXEL_TEXT_BUILDER_H

// TextBuilder: collects the chunks of a long generated text and joins them once, at the end, into
// one String of the right size. Appending copies no characters: Strings are kept as shared copies,
// byte strings as bare pointers (callers pass literals: they must outlive the join).
//
// Threads: one at a time.

#include "core/string/ustring.h"
#include "core/templates/vector.h"

class TextBuilder {
    int32_t string_length = 0; // of the joined text
    Vector<String> strings;
    Vector<const char *> c_strings;
    // Per chunk in append order: -1 for the next String, else the byte length of the next byte string.
    Vector<int32_t> appended;

public:
    // An empty String is not recorded.
    TextBuilder &append(const String &p_string);
    // Bytes are widened one to a character (Latin-1), as a String built from them.
    TextBuilder &append(const char *p_cstring);

    int32_t get_string_length() const { return string_length; }
    String join() const;
};

#endif // VEXEL_TEXT_BUILDER_H
