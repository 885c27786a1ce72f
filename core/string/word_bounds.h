#ifndef VEXEL_WORD_BOUNDS_H
#define VEXEL_WORD_BOUNDS_H

// Character classes and word bounds for word-wise cursor movement and selection in text controls.

#include "core/string/ustring.h"

// Punctuation, brackets, operators, the space and the tab; not the underscore, letters, digits,
// other control characters or anything above 126.
bool is_symbol_character(CharType p_char);

// The word around p_column of p_text (clamped into 0..length): a run of characters above 32 of one
// class (symbols, or everything else), [r_begin, r_end). At the end of the text the class is "word",
// so the bounds cover a last word, or are empty after a last symbol. False, with the outputs
// untouched, when the column is on a space or control character; an empty text gives (0, 0).
bool word_bounds_at(const String &p_text, int p_column, int &r_begin, int &r_end);

#endif // VEXEL_WORD_BOUNDS_H
