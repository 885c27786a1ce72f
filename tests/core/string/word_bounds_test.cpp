/*
 * Checks which characters count as symbols and which run of one kind, symbols or word characters,
 * surrounds a column. The run comes back through two references, with the end one past its last
 * character.
 */
#include "core/string/word_bounds.h"

#include <gtest/gtest.h>

namespace {

TEST(WordBounds, SymbolCharacters) {
    for (CharType c : std::initializer_list<CharType>{'.', '(', ' ', '\t', '!', '/', ':', '@', '[', '`', '{', '~'}) {
        EXPECT_TRUE(is_symbol_character(c)) << (int)c;
    }
    // The list type is spelled out because char and CharType elements together could not be
    // deduced.
    for (CharType c : std::initializer_list<CharType>{'_', 'a', 'Z', '0', '9', '\n', (CharType)127, (CharType)0xe9,
                                                      (CharType)0x4e2d}) {
        EXPECT_FALSE(is_symbol_character(c)) << (int)c;
    }
}

TEST(WordBounds, WordsAroundAColumn) {
    struct Case {
        const char *text;
        int column;
        int begin;
        int end;
    };
    // Columns are clamped to the text, so 99 acts as 7 in "foo.bar". At the end a word before it
    // is taken, but after a symbol, as in "x::", the range is empty.
    const Case cases[] = {
        {"foo.bar", 1, 0, 3}, {"foo.bar", 3, 3, 4}, {"foo.bar", 7, 4, 7}, {"foo.bar", 99, 4, 7}, {"foo.bar", -4, 0, 3},
        {"x::", 3, 3, 3},     {"x::", 1, 1, 3},     {"", 5, 0, 0},        {"a_b c", 0, 0, 3},
        {"a+=b", 1, 1, 3},    {"hello world", 11, 6, 11},
    };
    for (const Case &c : cases) {
        int begin = -1;
        int end = -1;
        EXPECT_TRUE(word_bounds_at(c.text, c.column, begin, end)) << c.text << " at " << c.column;
        EXPECT_EQ(begin, c.begin) << c.text << " at " << c.column;
        EXPECT_EQ(end, c.end) << c.text << " at " << c.column;
    }
}

TEST(WordBounds, NoWordOnABlank) {
    int begin = -1;
    int end = -1;
    EXPECT_FALSE(word_bounds_at("a b", 1, begin, end));
    EXPECT_EQ(begin, -1); // untouched
    EXPECT_EQ(end, -1);
}

} // namespace
