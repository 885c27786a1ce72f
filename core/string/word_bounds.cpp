/*
 * Finds word bounds by taking the class of the character at the column, then widening left and
 * right while neighbours share it.
 */
#include "core/string/word_bounds.h"

bool is_symbol_character(CharType p_char) {
    if (p_char == '_') {
        return false;
    }
    return (p_char >= '!' && p_char <= '/') || (p_char >= ':' && p_char <= '@') || (p_char >= '[' && p_char <= '`') ||
           (p_char >= '{' && p_char <= '~') || p_char == '\t' || p_char == ' ';
}

bool word_bounds_at(const String &p_text, int p_column, int &r_begin, int &r_end) {
    const int length = p_text.length();
    if (length == 0) {
        r_begin = 0;
        r_end = 0;
        return true;
    }
    const int column = CLAMP(p_column, 0, length);
    const CharType *text = p_text.c_str();
    // A column equal to length skips this test, as there is no character there to classify.
    if (column < length && text[column] <= 32) {
        return false;
    }
    const bool symbol = column < length && is_symbol_character(text[column]);

    int begin = column;
    // The > 32 test is needed because space and tab count as symbols: in "a + b" at column 2 the
    // run would otherwise take in the spaces.
    while (begin > 0 && text[begin - 1] > 32 && is_symbol_character(text[begin - 1]) == symbol) {
        begin--;
    }
    int end = length;
    if (column < length) {
        // Here end is the last character included, made exclusive after the loop: "foo+=1" at
        // column 3 gives [3, 5).
        end = column;
        while (end + 1 < length && text[end + 1] > 32 && is_symbol_character(text[end + 1]) == symbol) {
            end++;
        }
        end++;
    }
    r_begin = begin;
    r_end = end;
    return true;
}
