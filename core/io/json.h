#ifndef VEXEL_JSON_H
#define VEXEL_JSON_H

// JSON: JSON text to Variants and back.
//
// Reading: objects become Dictionaries with String keys, arrays Arrays, strings Strings, every
// number a float (never an int), true/false bool and null Nil. A trailing comma before "]" or "}"
// is accepted, and so is whitespace after the value; anything else after it is not. The reader
// never looks past the text's length, decodes \u escapes (surrogate pairs included) into single
// code points, reads numbers to the nearest double, and refuses nesting deeper than MAX_DEPTH
// containers instead of exhausting the stack. It prints nothing: failures are told through the
// error text and line.
//
// Printing: compact with an empty indent, else one element or key per line with the indent repeated
// once per level. Floats take the fewest digits that read back to the same double, in plain decimal
// notation (1.0 is "1", 1e-07 is "0.0000001"); NaN and infinities print nan, inf and -inf. Strings
// are escaped as JSON requires (control characters without a short escape as \u00XX). A container
// met again inside itself, or nested deeper than MAX_DEPTH, is reported and printed as the string
// "[...]" or "{...}" in its place. Types JSON has no form for print as their quoted String form.

#include "core/error/error_list.h"
#include "core/templates/set.h"
#include "core/string/ustring.h"
#include "core/variant/variant.h"
#include "core/variant/visit_guard.h"

class JSON {
public:
    // Containers deeper than this (the top value's container being level 1) are refused by the
    // reader and cut off by the printer.
    static constexpr int MAX_DEPTH = MAX_RECURSION_DEPTH;

    enum TokenType {
        TK_CURLY_BRACKET_OPEN,
        TK_CURLY_BRACKET_CLOSE,
        TK_BRACKET_OPEN,
        TK_BRACKET_CLOSE,
        TK_IDENTIFIER,
        TK_STRING,
        TK_NUMBER,
        TK_COLON,
        TK_COMMA,
        TK_EOF,
        TK_MAX
    };

    struct Token {
        TokenType type = TK_EOF;
        // The String of an identifier or a string, held by the reader's string cache: valid until
        // the next token is read. Null for the other types.
        const Variant *text = nullptr;
        uint32_t hash = 0; // Variant::hash of *text, for keys and the strings the cache may keep
        int8_t word = -1;  // for identifiers: 0 false, 1 true, 2 null, -1 any other word
        double number = 0; // for numbers
    };

    // The text of p_var; p_indent empty selects compact output. With p_sort_keys, dictionary keys
    // are written in Variant order (type first, then value) instead of insertion order.
    static String print(const Variant &p_var, const String &p_indent, bool p_sort_keys);

    // Reads the whole of p_json into r_ret. On failure returns ERR_PARSE_ERROR (ERR_OUT_OF_MEMORY
    // when a string cannot be allocated) with the message in r_err_str and, in r_err_line, the count
    // of line feeds read before the failure (0 on the first line); r_ret then keeps its old value,
    // except when a complete value is followed by more text ("Expected 'EOF'"), which leaves it Nil.
    // The empty text fails without a message.
    static Error parse(const String &p_json, Variant &r_ret, String &r_err_str, int &r_err_line);

    // p_indent repeated p_depth times; empty for an empty indent or a depth of 0 or less.
    static String indent_text(const String &p_indent, int p_depth);

private:
    static const char *tk_name[TK_MAX]; // display names in messages, by TokenType

    // Short strings already read by one parse, found by their text, so that the keys an array of
    // objects repeats share one String body instead of allocating each time. Direct-mapped: a slot
    // takes a string the second time in a row that its text misses there, so strings met once (names,
    // ids) neither evict the repeated ones nor are kept; they are made in uncached instead.
    struct StringCache {
        static constexpr int SLOTS = 256;
        static constexpr int MAX_LENGTH = 24; // longer strings are rarely repeated: not kept
        String slots[SLOTS];
        Variant values[SLOTS];              // slots[i] as a Variant, handed to tokens without a conversion
        uint32_t slot_hashes[SLOTS] = {};   // the hash of slots[i], compared before its text is read
        uint32_t missed_hashes[SLOTS] = {}; // the hash of the last text that missed slot i
        Variant uncached;                   // the last string not taken from a slot

        // The text's hash: hash_step over each code unit from HASH_SEED, taken by the reader once
        // the string's end is found. The formula is String::hash's, so the result is also the key
        // hash a Dictionary needs, and a key is not hashed a second time.
        static constexpr uint32_t HASH_SEED = 5381;
        static _FORCE_INLINE_ uint32_t hash_step(uint32_t p_hash, uint32_t p_c) { return p_hash * 33 + p_c; }

        // The String of p_length code units at p_text, as a Variant, shared when it was seen before.
        // Valid until the next call.
        const Variant &get(const CharType *p_text, int p_length, uint32_t p_hash);
    };

    // The elements of the arrays being read, the innermost array's last: an array is made at its "]"
    // with its final size, in one allocation instead of one growth after another.
    struct ValueStack {
        Variant *values = nullptr; // capacity slots, the first count constructed
        uint32_t count = 0;
        uint32_t capacity = 0;

        // A new Nil value on top; null when memory ran out (reported). Pointers into the stack are
        // valid until the next push.
        Variant *push();
        // Drops the values above the first p_count.
        void truncate(uint32_t p_count);
        ValueStack() = default;
        ValueStack(const ValueStack &) = delete;
        ValueStack &operator=(const ValueStack &) = delete;
        ~ValueStack();
    };

    // The reading of one text: its cursor, line count and message, the strings and the elements
    // waiting (defined with the reader).
    class Reader;

    // The text of p_var at nesting level p_cur_indent. p_open is the chain of containers open on
    // the path from the top value (null at the top).
    static String _print_var(const Variant &p_var, const String &p_indent, int p_cur_indent, bool p_sort_keys,
                             const VisitGuard *p_open);
    // The same, appended to r_text: the whole output grows in one String instead of being copied
    // into every enclosing level.
    static void _print_var(String &r_text, const Variant &p_var, const String &p_indent, int p_cur_indent,
                           bool p_sort_keys, const VisitGuard *p_open);
};

#endif // VEXEL_JSON_H
