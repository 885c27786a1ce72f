// The word classes that text selection shares: which characters are symbols, and the word around
// a column.
#include "core/string/ustring.h"

#include <gtest/gtest.h>

namespace {

TEST(WordBoundsTest, SymbolsAreSpacesTabsAndPunctuationButTheUnderscore) {
    for (char32_t c : {U'\t', U' ', U'!', U'/', U':', U'@', U'[', U'`', U'{', U'~'}) {
        EXPECT_TRUE(is_symbol_character(c)) << int(c);
    }
    for (char32_t c : {U'_', U'a', U'Z', U'0', U'\n', U'\u00e9', U'\u4e2d'}) {
        EXPECT_FALSE(is_symbol_character(c)) << int(c);
    }
}

TEST(WordBoundsTest, TheRunOfOneClassAroundAColumn) {
    const struct {
        const char *text;
        int column;
        bool found;
        int begin, end;
    } cases[] = {
        {"hello world", 2, true, 0, 5},
        {"hello world", 5, false, 0, 0},  // a space
        {"hello world", 11, true, 6, 11}, // the text's end belongs to the word before it
        {"hello world", 99, true, 6, 11}, // clamped
        {"hello world", -3, true, 0, 5},
        {"a+=b", 1, true, 1, 3},      // symbols group with symbols
        {"foo_bar x", 0, true, 0, 7}, // the underscore is a word character
        {"", 0, true, 0, 0},
    };
    for (const auto &c : cases) {
        int begin = 0, end = 0;
        EXPECT_EQ(word_bounds_at(String(c.text), c.column, begin, end), c.found) << c.text << " " << c.column;
        if (c.found) {
            EXPECT_EQ(begin, c.begin) << c.text << " " << c.column;
            EXPECT_EQ(end, c.end) << c.text << " " << c.column;
        }
    }
}

} // namespace
