/*
 * Turns text into Variant values and Variant values back into text. On the way in, characters from
 * a Stream become tokens in get_token(), and _parse_value() builds a value from a token plus
 * whatever it must read after it, calling itself for nested values; tags and "key = value" lines
 * are layered on top. A token reader that goes one character too far leaves it in the stream's
 * saved field, which the next read must take first, and one line counter is passed along by
 * reference. On the way out, TextWriter walks the value and hands pieces of text to a store
 * callback until one fails.
 */
#include "core/variant/variant_parser.h"

// Sections: streams; token text and UTF-8; tokenizer; constructor argument lists; values (arrays,
// dictionaries, objects, identifiers); tags and the line reader; entry points; writer.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/io/resource_loader.h"
#include "core/variant/array.h"
#include "core/object/class_db.h"
#include "core/math/color.h"
#include "core/variant/dictionary.h"
#include "core/config/engine.h"
#include "core/io/file_access.h"
#include "core/os/input_event.h"
#include "core/templates/list.h"
#include "core/templates/local_vector.h"
#include "core/object/object.h"
#include "core/os/memory.h"
#include "core/object/reference.h"
#include "core/io/resource.h"

// -- Streams ------------------------------------------------------------------------------------------

CharType VariantParser::StreamFile::get_char() {
    // Without a file the result is 0, which get_token() treats as the end of input, so a parse
    // over such a stream ends instead of looping.
    ERR_FAIL_NULL_V(f, 0);
    return (CharType)f->get_8(); // a byte, zero-extended
}

// A stream without a file counts as ended, which lets the loops that test only is_eof() stop.
bool VariantParser::StreamFile::is_eof() const {
    return f ? f->eof_reached() : true;
}

// pos runs from 0 to one past the length. For "ab" the reads give 'a' and 'b' and leave pos at 2;
// the third gives 0 and moves pos to 3, and later reads give 0 without moving it. The extra step
// is what separates "all characters taken" from "read past the end".
CharType VariantParser::StreamString::get_char() {
    const int len = s.length();
    if (pos > len) {
        return 0;
    }
    if (pos == len) {
        // The first read past the end: from now on is_eof() tells.
        pos++;
        return 0;
    }
    return s.ptr()[pos++];
}

// Indexed by token type when _parse_value() reports an unexpected token, so the entries must stay
// in the order of the TokenType enumerators.
const char *VariantParser::tk_name[TK_MAX] = {
    "'{'",    "'}'",   "'['", "']'", "'('", "')'", "identifier", "string",
    "number", "color", "':'", "','", "'.'", "'='", "EOF",        "ERROR",
};

// -- Token text and UTF-8 -----------------------------------------------------------------------------

namespace {

// Characters are compared as unsigned codes: a negative code unit is "above" every ASCII class.
_FORCE_INLINE_ uint32_t _code(CharType p_char) {
    return (uint32_t)p_char;
}

_FORCE_INLINE_ bool _is_digit(CharType p_char) {
    return p_char >= '0' && p_char <= '9';
}

_FORCE_INLINE_ bool _is_hex_digit(CharType p_char) {
    return _is_digit(p_char) || (p_char >= 'a' && p_char <= 'f') || (p_char >= 'A' && p_char <= 'F');
}

// The caller must have checked the character with _is_hex_digit(): anything else falls through to
// the last line and gives a meaningless number. Both 'c' and 'C' give 12.
_FORCE_INLINE_ int _hex_value(CharType p_char) {
    if (_is_digit(p_char)) {
        return p_char - '0';
    }
    if (p_char >= 'a' && p_char <= 'f') {
        return p_char - 'a' + 10;
    }
    return p_char - 'A' + 10;
}

_FORCE_INLINE_ bool _is_ascii_letter(CharType p_char) {
    return (p_char >= 'a' && p_char <= 'z') || (p_char >= 'A' && p_char <= 'Z');
}

// A String of exactly p_len characters, zeros included (a "\u0000" escape is kept, not a terminator).
String _make_string(const CharType *p_chars, int p_len) {
    String s;
    // A length of zero or less and a failed allocation both end here with an empty String.
    if (p_len <= 0 || s.resize(p_len + 1) != OK) {
        return s;
    }
    CharType *dst = s.ptrw();
    memcpy(dst, p_chars, p_len * sizeof(CharType));
    // The size of a String counts its terminator, which is why the buffer was made one longer than
    // the text. A three-character text takes four elements and the last is set to zero here.
    dst[p_len] = 0;
    return s;
}

// The text of one token. Most tokens fit the inline array; a longer one moves to a heap buffer whose
// capacity doubles.
class TokenBuffer {
    static constexpr int INLINE_CAPACITY = 64;
    CharType inline_chars[INLINE_CAPACITY];
    LocalVector<CharType, int> heap; // in use once the text outgrew inline_chars
    // Counts the characters in either storage; once the heap buffer is in use, it equals that
    // buffer's size.
    int len = 0;

public:
    // Whether the heap buffer is empty tells which storage holds the text. Characters 1 to 64 go
    // inline; the 65th finds the array full, copies all 64 to the heap and is added there. From
    // then on the heap is not empty, so later characters skip both tests until clear().
    _FORCE_INLINE_ void append(CharType p_char) {
        if (len < INLINE_CAPACITY && heap.empty()) {
            inline_chars[len++] = p_char;
            return;
        }
        if (heap.empty()) {
            // Reserving leaves the buffer empty, so the copy below and the push after it are what
            // switch the object to heap storage. All inline characters must be copied, because
            // ptr() shows only one of the two storages.
            heap.reserve(INLINE_CAPACITY * 2);
            for (int i = 0; i < len; i++) {
                heap.push_back(inline_chars[i]);
            }
        }
        heap.push_back(p_char);
        len++;
    }
    // The pointer holds only until the next append() or clear(), since appending can move the text
    // from the inline array to the heap or to a larger heap block.
    _FORCE_INLINE_ const CharType *ptr() const { return heap.empty() ? inline_chars : heap.ptr(); }
    // With the heap buffer emptied, the next append() starts again in the inline array.
    void clear() {
        heap.clear();
        len = 0;
    }
    _FORCE_INLINE_ int length() const { return len; }
    String get_string() const { return _make_string(ptr(), len); }
};

// Strict UTF-8 of the low 8 bits of each character into r_out: overlong forms, surrogates, values
// above U+10FFFF and bad or missing continuation bytes are refused (false). A leading byte-order mark
// is kept: inside a quoted string it is text.
bool _decode_utf8(const CharType *p_bytes, int p_len, LocalVector<CharType, int> &r_out) {
    r_out.clear();
    // Each decoded character takes at least one byte, so p_len is enough room for the whole
    // result.
    r_out.reserve(p_len);
    int i = 0;
    while (i < p_len) {
        // Only the low 8 bits count as the byte, so a character that is wider than a byte is
        // narrowed here.
        const uint32_t b0 = _code(p_bytes[i]) & 0xFF;
        if (b0 < 0x80) {
            r_out.push_back((CharType)b0);
            i++;
            continue;
        }
        int extra;
        uint32_t code;
        uint32_t min_code;
        // The lead byte's high bits give the number of continuation bytes, and its remaining bits
        // start the code. For the bytes C3 A9, extra is 1 and code starts as 3; the loop below
        // then makes (3 << 6) | 0x29, which is 0xE9. min_code is the smallest value that needs
        // this length.
        if ((b0 & 0xE0) == 0xC0) {
            extra = 1;
            code = b0 & 0x1F;
            min_code = 0x80;
        } else if ((b0 & 0xF0) == 0xE0) {
            extra = 2;
            code = b0 & 0x0F;
            min_code = 0x800;
        } else if ((b0 & 0xF8) == 0xF0) {
            extra = 3;
            code = b0 & 0x07;
            min_code = 0x10000;
        } else {
            return false; // a continuation byte without a lead, or 0xF8 and up
        }
        // The last byte needed is at i + extra and must lie below p_len. Checking first keeps the
        // loop below inside the text: with 5 bytes and a two-byte lead at index 4, extra is 1 and
        // so is p_len - i, and the text is refused.
        if (extra >= p_len - i) {
            return false; // cut off by the end of the text
        }
        for (int k = 1; k <= extra; k++) {
            const uint32_t b = _code(p_bytes[i + k]) & 0xFF;
            if ((b & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (b & 0x3F);
        }
        // A value below min_code was written in more bytes than it needs: C0 80 gives 0, below
        // 0x80. ED A0 80 gives 0xD800, the first surrogate. On this and the other refusals r_out
        // keeps the characters decoded so far, so the caller must not use it as a result.
        if (code < min_code || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        r_out.push_back((CharType)code);
        i += extra + 1;
    }
    return true;
}

// The characters of text read from a stream, decoded from UTF-8 when the stream carries bytes; text
// that is not valid UTF-8 keeps its bytes as Latin-1 characters (zero-extended). Returns the length
// and points r_chars at the text: p_raw itself when there is nothing to decode, else r_storage.
int _decode_stream_text(VariantParser::Stream *p_stream, const TokenBuffer &p_raw,
                        LocalVector<CharType, int> &r_storage, const CharType *&r_chars) {
    const CharType *raw = p_raw.ptr();
    const int len = p_raw.length();
    r_chars = raw;
    // A stream that does not carry bytes delivers finished characters, and decoding those would
    // damage them. The result then points into p_raw, so p_raw has to outlive r_chars and must not
    // be appended to meanwhile.
    if (!p_stream->is_utf8()) {
        return len;
    }
    int i = 0;
    // ASCII text is the same before and after decoding, so a token without a byte of 0x80 or more
    // is returned in place with no copy.
    while (i < len && _code(raw[i]) < 0x80) {
        i++;
    }
    if (i == len) {
        return len; // ASCII
    }
    // The choice is made for the whole token: one bad sequence turns all of it to Latin-1. The
    // bytes 63 61 66 E9 fail because E9 lacks its continuation bytes, and give "caf" followed by
    // character 0xE9. The resize and the full loop replace what the failed decoding left in
    // r_storage.
    if (!_decode_utf8(raw, len, r_storage)) {
        r_storage.resize(len);
        for (int k = 0; k < len; k++) {
            r_storage[k] = (CharType)(_code(raw[k]) & 0xFF);
        }
    }
    // Taken only after r_storage has its final size, because growing it may move its contents.
    r_chars = r_storage.ptr();
    return r_storage.size();
}

// The next character, the saved one first.
_FORCE_INLINE_ CharType _take_char(VariantParser::Stream *p_stream) {
    // Zero in saved means that nothing is held back. A reader that stops at the end of input and
    // saves its 0 therefore saves nothing, and the next call asks the stream again.
    if (p_stream->saved) {
        const CharType c = p_stream->saved;
        p_stream->saved = 0;
        return c;
    }
    return p_stream->get_char();
}

} // namespace

// -- Tokenizer ----------------------------------------------------------------------------------------

namespace {

// Sets the message, the token type and the return code together. Many callers drop the return code
// and compare only the type; TK_ERROR matches none of the types they expect, so they still fail,
// usually with a message of their own that replaces this one.
Error _token_error(VariantParser::Token &r_token, String &r_err_str, const char *p_message) {
    r_err_str = p_message;
    r_token.type = VariantParser::TK_ERROR;
    return ERR_PARSE_ERROR;
}

// The body of a quoted string, after its opening quote. The raw characters are gathered first (a
// backslash and the character after it as a pair, so an escaped quote does not end the string),
// decoded from UTF-8 for byte streams, and only then are the escapes applied: an escape such as
// \u00e9 gives that character whatever the stream's encoding.
Error _read_string(VariantParser::Stream *p_stream, VariantParser::Token &r_token, int &line, String &r_err_str) {
    // Reads from the stream directly and not through the saved character: get_token() has already
    // taken the opening quote and left nothing saved.
    TokenBuffer raw;
    bool has_escapes = false;
    while (true) {
        CharType ch = p_stream->get_char();
        // A 0 character counts as the end of input, without asking is_eof(), so a zero inside the
        // text also ends the read with an error. The writer puts a zero as an escape for this
        // reason.
        if (ch == 0) {
            return _token_error(r_token, r_err_str, "Unterminated String");
        }
        if (ch == '"') {
            break;
        }
        // Strings may span lines. Newlines inside them are counted here, and again below for one
        // that follows a backslash, so that errors after the string report the right line.
        if (ch == '\n') {
            line++;
        }
        raw.append(ch);
        if (ch != '\\') {
            continue;
        }
        has_escapes = true;
        // The character after a backslash is taken without being tested as a quote. The text a\"b"
        // therefore gathers a, \, " and b, and only the last quote ends the string.
        ch = p_stream->get_char();
        if (ch == 0) {
            return _token_error(r_token, r_err_str, "Unterminated String");
        }
        if (ch == '\n') {
            line++;
        }
        raw.append(ch);
    }

    LocalVector<CharType, int> storage;
    const CharType *text = nullptr;
    const int len = _decode_stream_text(p_stream, raw, storage, text);
    // With no backslash seen there is nothing to replace, and the decoded text is the value as it
    // stands.
    if (!has_escapes) {
        r_token.type = VariantParser::TK_STRING;
        r_token.value = _make_string(text, len);
        return OK;
    }

    LocalVector<CharType, int> out;
    out.reserve(len);
    for (int i = 0; i < len; i++) {
        const CharType c = text[i];
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        // Gathering put a character after every backslash of the stream; one made by narrowing a
        // wider character has none.
        if (i + 1 >= len) {
            return _token_error(r_token, r_err_str, "Unterminated String");
        }
        const CharType next = text[++i];
        switch (next) {
        case 'b':
            out.push_back(8);
            break;
        case 't':
            out.push_back(9);
            break;
        case 'n':
            out.push_back(10);
            break;
        case 'f':
            out.push_back(12);
            break;
        case 'r':
            out.push_back(13);
            break;
        case 'u': {
            // Exactly four hexadecimal digits: one 16-bit character code.
            CharType code = 0;
            for (int k = 0; k < 4; k++) {
                if (i + 1 >= len || !_is_hex_digit(text[i + 1])) {
                    return _token_error(r_token, r_err_str, "Malformed hex constant in string");
                }
                code = (code << 4) | _hex_value(text[++i]);
            }
            out.push_back(code);
        } break;
        default:
            out.push_back(next); // \" \\ \' and any other character stand for themselves
            break;
        }
    }
    r_token.type = VariantParser::TK_STRING;
    // Built by length and not by terminator, which keeps a zero made by an escape inside the
    // string.
    r_token.value = _make_string(out.ptr(), out.size());
    return OK;
}

// A number from its first character ("-" or a digit). Reals are converted exactly (correctly
// rounded), so that the writer's shortest forms read back to the same double.
void _read_number(VariantParser::Stream *p_stream, CharType p_first, VariantParser::Token &r_token) {
    // A "." or an exponent makes the token a real, otherwise it is an integer: "1" is an integer,
    // while "1." and "1e3" are reals. This decides the type of the resulting Variant, and the
    // writer's _write_real() relies on it.
    TokenBuffer num;
    bool is_real = false;
    CharType c = p_first;
    if (c == '-') {
        num.append('-');
        c = p_stream->get_char();
    }
    while (_is_digit(c)) {
        num.append(c);
        c = p_stream->get_char();
    }
    bool exponent = false;
    if (c == '.') {
        is_real = true;
        num.append('.');
        c = p_stream->get_char();
        while (_is_digit(c)) {
            num.append(c);
            c = p_stream->get_char();
        }
        exponent = c == 'e';
    } else if (c == 'e') {
        exponent = true;
    }
    if (exponent) {
        is_real = true;
        num.append('e');
        c = p_stream->get_char();
        bool has_digits = false;
        bool has_sign = false;
        // A sign is accepted once and only before the first exponent digit, so "1e-5-3" stops at
        // the second "-", which is left for the next token. Only a lower-case "e" leads here.
        while (true) {
            if (_is_digit(c)) {
                has_digits = true;
            } else if ((c == '+' || c == '-') && !has_digits && !has_sign) {
                has_sign = true;
            } else {
                break;
            }
            num.append(c);
            c = p_stream->get_char();
        }
    }
    // The character that ended the number belongs to the next token. In "[1,2]" it is the comma
    // after 1; without saving it the array reader would miss its separator. At the end of input it
    // is 0, which saves nothing.
    p_stream->saved = c;

    r_token.type = VariantParser::TK_NUMBER;
    if (!is_real) {
        r_token.value = String::to_int(num.ptr(), num.length());
        return;
    }
    // The text holds only ASCII: "-", digits, ".", "e" and one sign.
    const int len = num.length();
    char inline_text[64];
    LocalVector<char, int> long_text;
    char *text = inline_text;
    // The terminator needs a place too, so the inline array serves up to 63 characters, and from
    // 64 on the heap buffer of len + 1 is used.
    if (len >= (int)sizeof(inline_text)) {
        long_text.resize(len + 1);
        text = long_text.ptr();
    }
    for (int i = 0; i < len; i++) {
        text[i] = (char)num.ptr()[i];
    }
    // from_chars() works on the given range and needs no terminator; built_in_strtod() below does.
    text[len] = 0;
    double value = 0;
    const std::from_chars_result result = std::from_chars(text, text + len, value);
    if (result.ec != std::errc()) {
        // Out of range (infinity or zero) or without digits ("-.", "-e"): the engine's own conversion.
        value = built_in_strtod(text);
    }
    r_token.value = value;
}

} // namespace

// Skips blanks, newlines and ";" comments until it has a token. The end of input is not an error:
// it gives TK_EOF with OK. r_token.value is set only for strings, numbers, colours and
// identifiers; the other types leave the previous value in place, so callers that reuse a Token
// must look at the type first.
Error VariantParser::get_token(Stream *p_stream, Token &r_token, int &line, String &r_err_str) {
    ERR_FAIL_NULL_V(p_stream, ERR_INVALID_PARAMETER);
    while (true) {
        CharType cchar;
        // A saved character is handled without the is_eof() test, since it was read earlier and
        // still counts even when the stream stands at its end. The test for a fresh character
        // comes after the read, because the string stream learns of its end only by reading past
        // it.
        if (p_stream->saved) {
            cchar = p_stream->saved;
            p_stream->saved = 0;
        } else {
            cchar = p_stream->get_char();
            if (p_stream->is_eof()) {
                r_token.type = TK_EOF;
                return OK;
            }
        }

        switch (cchar) {
        case '\n':
            line++;
            break;
        case 0:
            r_token.type = TK_EOF;
            return OK;
        case '{':
            r_token.type = TK_BRACE_OPEN;
            return OK;
        case '}':
            r_token.type = TK_BRACE_CLOSE;
            return OK;
        case '[':
            r_token.type = TK_BRACKET_OPEN;
            return OK;
        case ']':
            r_token.type = TK_BRACKET_CLOSE;
            return OK;
        case '(':
            r_token.type = TK_PAREN_OPEN;
            return OK;
        case ')':
            r_token.type = TK_PAREN_CLOSE;
            return OK;
        case ':':
            r_token.type = TK_COLON;
            return OK;
        case ',':
            r_token.type = TK_COMMA;
            return OK;
        case '.':
            r_token.type = TK_PERIOD;
            return OK;
        case '=':
            r_token.type = TK_EQUAL;
            return OK;
        case ';':
            // A comment, to the end of the line.
            while (true) {
                const CharType ch = p_stream->get_char();
                if (p_stream->is_eof()) {
                    r_token.type = TK_EOF;
                    return OK;
                }
                if (ch == '\n') {
                    line++;
                    break;
                }
            }
            break;
        case '#': {
            // A colour literal. The end of input ends it like any other non-hex character.
            TokenBuffer color;
            color.append('#');
            while (true) {
                const CharType ch = p_stream->get_char();
                if (!_is_hex_digit(ch)) {
                    // In "#ff8000," the comma ends the literal and is kept for the next token. The
                    // number of digits is not checked here; Color::html() gets the text with its
                    // "#".
                    p_stream->saved = ch;
                    break;
                }
                color.append(ch);
            }
            r_token.type = TK_COLOR;
            r_token.value = Color::html(color.get_string());
            return OK;
        }
        case '"':
            return _read_string(p_stream, r_token, line, r_err_str);
        default:
            // Compared as an unsigned code: in a signed comparison a negative character would
            // count as a blank and vanish, whereas here it goes on to the error below.
            if (_code(cchar) <= 32) {
                break; // blanks and other control characters
            }
            if (cchar == '-' || _is_digit(cchar)) {
                _read_number(p_stream, cchar, r_token);
                return OK;
            }
            if (_is_ascii_letter(cchar) || cchar == '_') {
                TokenBuffer id;
                CharType ch = cchar;
                // Digits are accepted after the first character, as in "Vector2". A period is not
                // part of an identifier, so "a.b" gives three tokens, which the tag reader joins
                // again.
                while (_is_ascii_letter(ch) || ch == '_' || (id.length() > 0 && _is_digit(ch))) {
                    id.append(ch);
                    ch = p_stream->get_char();
                }
                p_stream->saved = ch;
                r_token.type = TK_IDENTIFIER;
                r_token.value = id.get_string();
                return OK;
            }
            return _token_error(r_token, r_err_str, "Unexpected character.");
        }
    }
}

// -- Constructor argument lists -----------------------------------------------------------------------

namespace {

// One element of a constructor's argument list, from a number token or inf, inf_neg, nan.
template <class T> T _construct_element(const Variant &p_number);

template <> float _construct_element<float>(const Variant &p_number) {
    // An integer goes to float in one rounding. Through double, a large one could be rounded twice
    // and end on a neighbouring float.
    if (p_number.get_type() == Variant::INT) {
        return (float)(int64_t)p_number;
    }
    return (float)(double)p_number;
}

// Integers keep their low 8 bits; reals are truncated toward zero first.
template <> uint8_t _construct_element<uint8_t>(const Variant &p_number) {
    // By this rule 300 gives 44, -1 gives 255 and 3.9 gives 3.
    return (unsigned char)p_number;
}

template <> int _construct_element<int>(const Variant &p_number) {
    return (int)p_number;
}

} // namespace

// Tokenizer results are not looked at here: a bad token shows up as this list's own message.
template <class T>
Error VariantParser::_parse_construct(Stream *p_stream, Vector<T> &r_construct, int &line, String &r_err_str) {
    // Elements are appended to r_construct, which is not cleared first, so callers pass an empty
    // vector; after a failure it holds the elements read up to then.
    Token token;
    (void)get_token(p_stream, token, line, r_err_str);
    if (token.type != TK_PAREN_OPEN) {
        r_err_str = "Expected '(' in constructor";
        return ERR_PARSE_ERROR;
    }

    bool first = true;
    while (true) {
        // Each round after the first needs a separator or the closing parenthesis before its
        // element. The first round has none, and its ")" check below accepts "()". After a comma
        // an element must follow: "( 1, )" fails with "Expected float in constructor".
        if (!first) {
            (void)get_token(p_stream, token, line, r_err_str);
            if (token.type == TK_PAREN_CLOSE) {
                return OK;
            }
            if (token.type != TK_COMMA) {
                r_err_str = "Expected ',' or ')' in constructor";
                return ERR_PARSE_ERROR;
            }
        }
        (void)get_token(p_stream, token, line, r_err_str);
        if (first && token.type == TK_PAREN_CLOSE) {
            return OK;
        }
        first = false;

        Variant number;
        if (token.type == TK_NUMBER) {
            number = token.value;
        } else if (token.type == TK_IDENTIFIER) {
            // These three names reach this point as identifiers. get_token() takes "-" as the
            // start of a number, so negative infinity has a name of its own instead of a sign.
            const String id = token.value;
            if (id == "inf") {
                number = std::numeric_limits<double>::infinity();
            } else if (id == "inf_neg") {
                number = -std::numeric_limits<double>::infinity();
            } else if (id == "nan") {
                number = std::numeric_limits<double>::quiet_NaN();
            } else {
                r_err_str = "Expected float in constructor";
                return ERR_PARSE_ERROR;
            }
        } else {
            r_err_str = "Expected float in constructor";
            return ERR_PARSE_ERROR;
        }
        r_construct.push_back(_construct_element<T>(number));
    }
}

// The file-local helpers below read their floats through this function. It accepts any number of
// elements, none included; a caller that needs a fixed count checks it itself.
Error VariantParser::parse_float_list(Stream *p_stream, Vector<float> &r_construct, int &line, String &r_err_str) {
    ERR_FAIL_NULL_V(p_stream, ERR_INVALID_PARAMETER);
    return _parse_construct<float>(p_stream, r_construct, line, r_err_str);
}

// -- Values -------------------------------------------------------------------------------------------

namespace {

// The arguments of a math-type constructor: exactly p_count floats.
Error _parse_reals(VariantParser::Stream *p_stream, int p_count, Vector<float> &r_args, int &line, String &r_err_str) {
    const Error err = VariantParser::parse_float_list(p_stream, r_args, line, r_err_str);
    if (err != OK) {
        return err;
    }
    // This check is what lets _parse_value() index the arguments without testing: Vector2( 1 )
    // stops here, before args[1] could be touched.
    if (r_args.size() != p_count) {
        r_err_str = "Expected " + itos(p_count) + " arguments for constructor";
        return ERR_PARSE_ERROR;
    }
    return OK;
}

// A pool array holding p_values, or ERR_OUT_OF_MEMORY when the pool has no room left.
template <class T> Error _fill_pool(const Vector<T> &p_values, PoolVector<T> &r_pool, String &r_err_str) {
    const int count = p_values.size();
    // r_pool is left as it was passed, so an empty list gives an empty pool only because the
    // callers pass a new one.
    if (count == 0) {
        return OK;
    }
    if (r_pool.resize(count) != OK) {
        r_err_str = "Out of memory";
        return ERR_OUT_OF_MEMORY;
    }
    // The write access lasts as long as this object, so it has ended by the time the caller puts
    // the pool into a Variant. Its pointer is checked because gaining access can fail even after
    // the resize succeeded.
    typename PoolVector<T>::Write w = r_pool.write();
    if (!w.ptr()) {
        r_err_str = "Out of memory";
        return ERR_OUT_OF_MEMORY;
    }
    for (int i = 0; i < count; i++) {
        w[i] = p_values[i];
    }
    return OK;
}

// Floats taken p_per_element at a time into a pool array of vectors or colours; a leftover is dropped.
template <class T, int N>
Error _parse_float_pool(VariantParser::Stream *p_stream, PoolVector<T> &r_pool, int &line, String &r_err_str,
                        void (*p_make)(const float *, T &)) {
    Vector<float> args;
    const Error err = VariantParser::parse_float_list(p_stream, args, line, r_err_str);
    if (err != OK) {
        return err;
    }
    Vector<T> values;
    // Integer division drops the leftover. Seven floats with N = 3 give two vectors, made from
    // floats 0 to 2 and 3 to 5; the seventh is ignored.
    const int count = args.size() / N;
    if (values.resize(count) != OK) {
        r_err_str = "Out of memory";
        return ERR_OUT_OF_MEMORY;
    }
    for (int i = 0; i < count; i++) {
        p_make(args.ptr() + i * N, values.write[i]);
    }
    return _fill_pool(values, r_pool, r_err_str);
}

Error _parse_string_list(VariantParser::Stream *p_stream, PoolStringArray &r_pool, int &line, String &r_err_str) {
    VariantParser::Token token;
    (void)VariantParser::get_token(p_stream, token, line, r_err_str);
    if (token.type != VariantParser::TK_PAREN_OPEN) {
        r_err_str = "Expected '('";
        return ERR_PARSE_ERROR;
    }
    Vector<String> strings;
    // ")" is accepted wherever a string could start, so "()" and a trailing comma as in ( "a", )
    // are both valid here, unlike in the number lists. Two strings without a comma between them
    // are refused.
    while (true) {
        (void)VariantParser::get_token(p_stream, token, line, r_err_str);
        if (token.type == VariantParser::TK_PAREN_CLOSE) {
            break;
        }
        if (token.type != VariantParser::TK_STRING) {
            r_err_str = "Expected string";
            return ERR_PARSE_ERROR;
        }
        strings.push_back(token.value);
        (void)VariantParser::get_token(p_stream, token, line, r_err_str);
        if (token.type == VariantParser::TK_PAREN_CLOSE) {
            break;
        }
        if (token.type != VariantParser::TK_COMMA) {
            r_err_str = "Expected ',' or ')'";
            return ERR_PARSE_ERROR;
        }
    }
    return _fill_pool(strings, r_pool, r_err_str);
}

// "(" then one token of p_type then ")", for NodePath( "..." ) and RID( n ).
Error _parse_single_argument(VariantParser::Stream *p_stream, VariantParser::TokenType p_type, const char *p_message,
                             Variant &r_argument, int &line, String &r_err_str) {
    VariantParser::Token token;
    (void)VariantParser::get_token(p_stream, token, line, r_err_str);
    if (token.type != VariantParser::TK_PAREN_OPEN) {
        r_err_str = "Expected '('";
        return ERR_PARSE_ERROR;
    }
    (void)VariantParser::get_token(p_stream, token, line, r_err_str);
    if (token.type != p_type) {
        r_err_str = p_message;
        return ERR_PARSE_ERROR;
    }
    // Taken before the next get_token() reuses the token. It is set even when the ")" is then
    // missing, so r_argument counts only if the result is OK.
    r_argument = token.value;
    (void)VariantParser::get_token(p_stream, token, line, r_err_str);
    if (token.type != VariantParser::TK_PAREN_CLOSE) {
        r_err_str = "Expected ')'";
        return ERR_PARSE_ERROR;
    }
    return OK;
}

// This maker and the two after it read as many floats as the N given with them to
// _parse_float_pool(): 2, 3 and 4. A larger count here than that N would read into the next
// element or past the end of the list.
void _make_vector2(const float *p_args, Vector2 &r_value) {
    r_value = Vector2(p_args[0], p_args[1]);
}

void _make_vector3(const float *p_args, Vector3 &r_value) {
    r_value = Vector3(p_args[0], p_args[1], p_args[2]);
}

void _make_color(const float *p_args, Color &r_value) {
    r_value = Color(p_args[0], p_args[1], p_args[2], p_args[3]);
}

} // namespace

namespace {

// The older InputEvent( KIND, ... ) form, read but never written: input events are written as
// generic objects. Every failure is ERR_PARSE_ERROR.
Error _parse_input_event(VariantParser::Stream *p_stream, Variant &r_value, int &line, String &r_err_str) {
    VariantParser::Token token;
    (void)VariantParser::get_token(p_stream, token, line, r_err_str);
    if (token.type != VariantParser::TK_PAREN_OPEN) {
        r_err_str = "Expected '('";
        return ERR_PARSE_ERROR;
    }
    (void)VariantParser::get_token(p_stream, token, line, r_err_str);
    if (token.type != VariantParser::TK_IDENTIFIER) {
        r_err_str = "Expected identifier";
        return ERR_PARSE_ERROR;
    }
    const String kind = token.value;

    // "(" KIND "," then the index of a button; the event made by p_make.
    auto expect = [&](VariantParser::TokenType p_type, const char *p_message) -> bool {
        (void)VariantParser::get_token(p_stream, token, line, r_err_str);
        // The token is the enclosing function's own, so after a successful call the caller finds
        // the text or number in token.value, until the next call replaces it.
        if (token.type != p_type) {
            r_err_str = p_message;
            return false;
        }
        return true;
    };

    if (kind == "NONE") {
        if (!expect(VariantParser::TK_PAREN_CLOSE, "Expected ')'")) {
            return ERR_PARSE_ERROR;
        }
        // The result is a Variant of object type holding a null pointer, not the plain null that
        // the identifier "null" gives.
        r_value = Variant((Object *)nullptr);
        return OK;
    }
    if (kind == "KEY") {
        if (!expect(VariantParser::TK_COMMA, "Expected ','")) {
            return ERR_PARSE_ERROR;
        }
        Ref<InputEventKey> key;
        key.instance();
        (void)VariantParser::get_token(p_stream, token, line, r_err_str);
        // The key may be given by name or by number; any other token is refused.
        if (token.type == VariantParser::TK_IDENTIFIER) {
            key->set_scancode((uint32_t)find_keycode(token.value, true));
        } else if (token.type == VariantParser::TK_NUMBER) {
            key->set_scancode((uint32_t)(int64_t)token.value);
        } else {
            r_err_str = "Expected string or integer for keycode";
            return ERR_PARSE_ERROR;
        }
        (void)VariantParser::get_token(p_stream, token, line, r_err_str);
        if (token.type == VariantParser::TK_COMMA) {
            if (!expect(VariantParser::TK_IDENTIFIER, "Expected identifier with modifier flas")) {
                return ERR_PARSE_ERROR;
            }
            const String mods = token.value;
            // The modifiers are one identifier searched for single letters, in any order and in
            // either case: "CS" and "sc" both set control and shift. Letters other than these four
            // have no effect.
            key->set_control(mods.findn("C") != -1);
            key->set_alt(mods.findn("A") != -1);
            key->set_shift(mods.findn("S") != -1);
            key->set_metakey(mods.findn("M") != -1);
            if (!expect(VariantParser::TK_PAREN_CLOSE, "Expected ')'")) {
                return ERR_PARSE_ERROR;
            }
        } else if (token.type != VariantParser::TK_PAREN_CLOSE) {
            r_err_str = "Expected ')' or modifier flags.";
            return ERR_PARSE_ERROR;
        }
        r_value = Variant(key.ptr());
        return OK;
    }
    if (kind == "MBUTTON" || kind == "JBUTTON") {
        if (!expect(VariantParser::TK_COMMA, "Expected ','") ||
            !expect(VariantParser::TK_NUMBER, "Expected button index")) {
            return ERR_PARSE_ERROR;
        }
        // Copied out of the token now, because the next expect() overwrites it.
        const int index = token.value;
        if (!expect(VariantParser::TK_PAREN_CLOSE, "Expected ')'")) {
            return ERR_PARSE_ERROR;
        }
        if (kind == "MBUTTON") {
            Ref<InputEventMouseButton> button;
            button.instance();
            button->set_button_index(index);
            r_value = Variant(button.ptr());
        } else {
            Ref<InputEventJoypadButton> button;
            button.instance();
            button->set_button_index(index);
            r_value = Variant(button.ptr());
        }
        return OK;
    }
    if (kind == "JAXIS") {
        if (!expect(VariantParser::TK_COMMA, "Expected ','") ||
            !expect(VariantParser::TK_NUMBER, "Expected axis index")) {
            return ERR_PARSE_ERROR;
        }
        const int axis = token.value;
        if (!expect(VariantParser::TK_COMMA, "Expected ',' after axis index") ||
            !expect(VariantParser::TK_NUMBER, "Expected axis sign")) {
            return ERR_PARSE_ERROR;
        }
        // The number becomes the axis value as it stands: it is not limited to -1 and 1.
        const float value = token.value;
        if (!expect(VariantParser::TK_PAREN_CLOSE, "Expected ')' for jaxis")) {
            return ERR_PARSE_ERROR;
        }
        Ref<InputEventJoypadMotion> motion;
        motion.instance();
        motion->set_axis(axis);
        motion->set_axis_value(value);
        r_value = Variant(motion.ptr());
        return OK;
    }
    r_err_str = "Invalid input event type.";
    return ERR_PARSE_ERROR;
}

} // namespace

namespace {

// What an identifier stands for in a value.
enum IdentifierKind {
    // Returned by _find_identifier() when no name fits. The switch in _parse_value() has a case
    // for each kind and no default, so a new kind needs a case there, or its name ends in the
    // "Unexpected identifier" error.
    ID_UNKNOWN,
    ID_TRUE,
    ID_FALSE,
    ID_NULL,
    ID_INF,
    ID_INF_NEG,
    ID_NAN,
    ID_VECTOR2,
    ID_RECT2,
    ID_VECTOR3,
    ID_TRANSFORM2D,
    ID_PLANE,
    ID_QUAT,
    ID_AABB,
    ID_BASIS,
    ID_TRANSFORM,
    ID_COLOR,
    ID_NODE_PATH,
    ID_RID,
    ID_OBJECT,
    // Three spellings share this kind. _parse_value() looks at the text again to pick the hook for
    // Resource, SubResource or ExtResource.
    ID_RESOURCE,
    ID_INPUT_EVENT,
    ID_POOL_BYTE_ARRAY,
    // The 64-bit spelling PackedInt64Array maps here as well, and its elements are read as int
    // like those of the other spellings.
    ID_POOL_INT_ARRAY,
    // PackedFloat64Array is also read through this kind, so its elements are narrowed to float.
    ID_POOL_REAL_ARRAY,
    ID_POOL_STRING_ARRAY,
    ID_POOL_VECTOR2_ARRAY,
    ID_POOL_VECTOR3_ARRAY,
    ID_POOL_COLOR_ARRAY,
};

// One spelling and its meaning. Several entries may carry the same kind, which is how an
// alternative name is added without touching the reader.
struct IdentifierName {
    const char *name;
    IdentifierKind kind;
};

// Every name the reader knows, older and alternative spellings included (they are read, never
// written). Compared exactly, case-sensitive.
const IdentifierName identifier_names[] = {
    {"true", ID_TRUE},
    {"false", ID_FALSE},
    {"null", ID_NULL},
    {"nil", ID_NULL},
    {"inf", ID_INF},
    {"inf_neg", ID_INF_NEG},
    {"nan", ID_NAN},
    {"Vector2", ID_VECTOR2},
    {"Rect2", ID_RECT2},
    {"Vector3", ID_VECTOR3},
    {"Transform2D", ID_TRANSFORM2D},
    {"Matrix32", ID_TRANSFORM2D},
    {"Plane", ID_PLANE},
    {"Quat", ID_QUAT},
    {"AABB", ID_AABB},
    {"Rect3", ID_AABB},
    {"Basis", ID_BASIS},
    {"Matrix3", ID_BASIS},
    {"Transform", ID_TRANSFORM},
    {"Color", ID_COLOR},
    {"NodePath", ID_NODE_PATH},
    {"RID", ID_RID},
    {"Object", ID_OBJECT},
    {"Resource", ID_RESOURCE},
    {"SubResource", ID_RESOURCE},
    {"ExtResource", ID_RESOURCE},
    {"InputEvent", ID_INPUT_EVENT},
    {"PoolByteArray", ID_POOL_BYTE_ARRAY},
    {"PackedByteArray", ID_POOL_BYTE_ARRAY},
    {"ByteArray", ID_POOL_BYTE_ARRAY},
    {"PoolIntArray", ID_POOL_INT_ARRAY},
    {"PackedInt32Array", ID_POOL_INT_ARRAY},
    {"PackedInt64Array", ID_POOL_INT_ARRAY},
    {"IntArray", ID_POOL_INT_ARRAY},
    {"PoolRealArray", ID_POOL_REAL_ARRAY},
    {"PackedFloat32Array", ID_POOL_REAL_ARRAY},
    {"PackedFloat64Array", ID_POOL_REAL_ARRAY},
    {"FloatArray", ID_POOL_REAL_ARRAY},
    {"PoolStringArray", ID_POOL_STRING_ARRAY},
    {"PackedStringArray", ID_POOL_STRING_ARRAY},
    {"StringArray", ID_POOL_STRING_ARRAY},
    {"PoolVector2Array", ID_POOL_VECTOR2_ARRAY},
    {"PackedVector2Array", ID_POOL_VECTOR2_ARRAY},
    {"Vector2Array", ID_POOL_VECTOR2_ARRAY},
    {"PoolVector3Array", ID_POOL_VECTOR3_ARRAY},
    {"PackedVector3Array", ID_POOL_VECTOR3_ARRAY},
    {"Vector3Array", ID_POOL_VECTOR3_ARRAY},
    {"PoolColorArray", ID_POOL_COLOR_ARRAY},
    {"PackedColorArray", ID_POOL_COLOR_ARRAY},
    {"ColorArray", ID_POOL_COLOR_ARRAY},
};

// Walks the table and takes the first entry that matches in full. The characters are compared in
// place, so no String is built for a table name.
IdentifierKind _find_identifier(const String &p_id) {
    const CharType *id = p_id.ptr();
    if (!id) {
        return ID_UNKNOWN;
    }
    for (const IdentifierName &entry : identifier_names) {
        const char *name = entry.name;
        int i = 0;
        while (name[i] && id[i] == (CharType)name[i]) {
            i++;
        }
        // Both texts must end together. Against the entry "Transform", the identifier
        // "Transform2D" matches nine characters, but then the name has ended and the identifier
        // has not, so the search goes on.
        if (!name[i] && !id[i]) {
            return entry.kind;
        }
    }
    return ID_UNKNOWN;
}

} // namespace

// One instance is shared by a top-level value and everything nested in it. It holds ids and not
// pointers, because an object may be gone by the time the list is used, and an id can be looked up
// without touching freed memory.
struct VariantParser::ReadState {
    LocalVector<ObjectID, int> plain_objects; // instance ids of the plain objects made so far
};

// The start of one complete value: depth 0 and an empty list of plain objects. When it succeeds,
// the list is simply dropped and the plain objects belong to whoever receives the value; when it
// fails, no value reaches the caller, so they would leak if they were not freed here.
Error VariantParser::_parse_top_value(Token &p_token, Variant &r_value, Stream *p_stream, int &line, String &r_err_str,
                                      ResourceParser *p_res_parser) {
    ReadState state;
    const Error err = _parse_value(p_token, r_value, p_stream, line, r_err_str, p_res_parser, 0, state);
    if (err != OK) {
        // Reference-counted objects went with the values that held them; plain ones are freed here.
        for (int i = 0; i < state.plain_objects.size(); i++) {
            // The lookup gives null for an object that was deleted in the meantime, and so
            // prevents a second delete.
            Object *obj = ObjectDB::get_instance(state.plain_objects[i]);
            if (obj) {
                memdelete(obj);
            }
        }
    }
    return err;
}

// Called with "[" already taken; reads up to and including "]". The closing bracket is tested
// before the comma, which makes "[ ]" and "[ 1, ]" valid, while "[ 1 2 ]" fails for want of a
// comma. A comma where an element should stand goes to _parse_value(), which refuses it by name.
Error VariantParser::_parse_array(Array &r_array, Stream *p_stream, int &line, String &r_err_str,
                                  ResourceParser *p_res_parser, int p_depth, ReadState &p_state) {
    bool need_comma = false;
    while (true) {
        if (p_stream->is_eof()) {
            r_err_str = "Unexpected End of File while parsing array";
            return ERR_FILE_CORRUPT;
        }
        Token token;
        Error err = get_token(p_stream, token, line, r_err_str);
        if (err != OK) {
            return err;
        }
        if (token.type == TK_BRACKET_CLOSE) {
            return OK;
        }
        if (need_comma) {
            if (token.type != TK_COMMA) {
                r_err_str = "Expected ','";
                return ERR_PARSE_ERROR;
            }
            need_comma = false;
            continue;
        }
        Variant element;
        // The token just read is the first of the element, so it is passed along and not read
        // again. The depth grows by one for each level of nesting.
        err = _parse_value(token, element, p_stream, line, r_err_str, p_res_parser, p_depth + 1, p_state);
        if (err != OK) {
            return err;
        }
        if (r_array.push_back(element) != OK) {
            r_err_str = "Out of memory";
            return ERR_OUT_OF_MEMORY;
        }
        need_comma = true;
    }
}

// Called with "{" already taken. The loop alternates between two states: at a key it reads the key
// and its ":", then the next round reads the value. "}" is accepted only in the key state, so "{
// "a": }" fails and a trailing comma is allowed. A key can be any value the reader knows, not only
// a string.
Error VariantParser::_parse_dictionary(Dictionary &r_dict, Stream *p_stream, int &line, String &r_err_str,
                                       ResourceParser *p_res_parser, int p_depth, ReadState &p_state) {
    bool at_key = true;
    bool need_comma = false;
    // Declared outside the loop because the key read in one round is used in the next.
    Variant key;
    while (true) {
        if (p_stream->is_eof()) {
            r_err_str = "Unexpected End of File while parsing dictionary";
            return ERR_FILE_CORRUPT;
        }
        Token token;
        Error err = get_token(p_stream, token, line, r_err_str);
        if (err != OK) {
            return err;
        }
        if (at_key) {
            if (token.type == TK_BRACE_CLOSE) {
                return OK;
            }
            if (need_comma) {
                if (token.type != TK_COMMA) {
                    r_err_str = "Expected '}' or ','";
                    return ERR_PARSE_ERROR;
                }
                need_comma = false;
                continue;
            }
            err = _parse_value(token, key, p_stream, line, r_err_str, p_res_parser, p_depth + 1, p_state);
            if (err != OK) {
                return err;
            }
            err = get_token(p_stream, token, line, r_err_str);
            if (err != OK) {
                return err;
            }
            if (token.type != TK_COLON) {
                r_err_str = "Expected ':'";
                return ERR_PARSE_ERROR;
            }
            at_key = false;
            continue;
        }
        Variant value;
        err = _parse_value(token, value, p_stream, line, r_err_str, p_res_parser, p_depth + 1, p_state);
        if (err != OK) {
            return err;
        }
        // Assigned only when the value is complete. A key that occurs twice keeps its later value.
        r_dict[key] = value;
        need_comma = true;
        at_key = true;
    }
}

// Object( Class, "property": value, ... ): an object made by class name, its properties set by name
// (a name the object does not have is ignored by the object).
Error VariantParser::_parse_object(Variant &r_value, Stream *p_stream, int &line, String &r_err_str,
                                   ResourceParser *p_res_parser, int p_depth, ReadState &p_state) {
    Token token;
    (void)get_token(p_stream, token, line, r_err_str);
    if (token.type != TK_PAREN_OPEN) {
        r_err_str = "Expected '('";
        return ERR_PARSE_ERROR;
    }
    (void)get_token(p_stream, token, line, r_err_str);
    if (token.type != TK_IDENTIFIER) {
        r_err_str = "Expected identifier with type of object";
        return ERR_PARSE_ERROR;
    }
    const String type = token.value;

    // The new object until the construct is complete: a reference-counted one is held by its Ref, a
    // plain one is freed if the construct fails.
    struct PendingObject {
        Object *object = nullptr;
        Ref<Reference> ref;
        bool done = false;
        ~PendingObject() {
            // Covers the returns below that leave with an error. A reference-counted object is
            // left to its Ref, since deleting it here as well would free it twice.
            if (object && !done && ref.is_null()) {
                memdelete(object);
            }
        }
    } pending;
    // The class of an engine singleton is not instanced. The pointer stays null and the name ends
    // in the same error as an unknown class.
    if (!Engine::is_singleton_class(StringName(type))) {
        pending.object = ClassDB::instance(type);
    }
    if (!pending.object) {
        r_err_str = "Can't instance Object() of type: " + type;
        return ERR_PARSE_ERROR;
    }
    // The Ref is taken before anything else is read, so that a failure further on releases the
    // object through its count and not through memdelete().
    if (Reference *reference = Object::cast_to<Reference>(pending.object)) {
        pending.ref = Ref<Reference>(reference);
    }

    (void)get_token(p_stream, token, line, r_err_str);
    // The comma is required even when no property follows: the text is "Object(Node,)", which is
    // also what the writer gives for an object without stored properties.
    if (token.type != TK_COMMA) {
        r_err_str = "Expected ',' after object type";
        return ERR_PARSE_ERROR;
    }

    bool at_key = true;
    bool need_comma = false;
    StringName property; // the name read at the key, set at the value
    while (true) {
        if (p_stream->is_eof()) {
            r_err_str = "Unexpected End of File while parsing Object()";
            return ERR_FILE_CORRUPT;
        }
        Error err = get_token(p_stream, token, line, r_err_str);
        if (err != OK) {
            return err;
        }
        // The same two states as in _parse_dictionary(), but a key must be a quoted string and the
        // list ends with ")".
        if (at_key) {
            if (token.type == TK_PAREN_CLOSE) {
                break;
            }
            if (need_comma) {
                if (token.type != TK_COMMA) {
                    r_err_str = "Expected '}' or ','";
                    return ERR_PARSE_ERROR;
                }
                need_comma = false;
                continue;
            }
            if (token.type != TK_STRING) {
                r_err_str = "Expected property name as string";
                return ERR_PARSE_ERROR;
            }
            property = token.value;
            err = get_token(p_stream, token, line, r_err_str);
            if (err != OK) {
                return err;
            }
            if (token.type != TK_COLON) {
                r_err_str = "Expected ':'";
                return ERR_PARSE_ERROR;
            }
            at_key = false;
            continue;
        }
        Variant value;
        err = _parse_value(token, value, p_stream, line, r_err_str, p_res_parser, p_depth + 1, p_state);
        if (err != OK) {
            return err;
        }
        // Properties are set one by one in the order of the text, each as soon as its value is
        // complete, so a later setter finds the earlier properties already in place.
        pending.object->set(property, value);
        need_comma = true;
        at_key = true;
    }

    // From here on the destructor leaves a plain object alone: ownership passes to r_value.
    pending.done = true;
    if (pending.ref.is_valid()) {
        r_value = Variant(pending.ref.ptr());
    } else {
        // The object is finished, but the value around it may still fail. In "[ Object(Node,), 1 2
        // ]" the missing comma comes after this point, and the recorded id lets _parse_top_value()
        // free the node.
        p_state.plain_objects.push_back(pending.object->get_instance_id());
        r_value = Variant(pending.object);
    }
    return OK;
}

// p_token is the first token of the value, already read. r_value is assigned only right before OK
// is returned, so a failed call leaves it as it was. Simple tokens and brackets are settled by the
// first switch; identifiers go on to the second, where constructors read their own argument lists.
Error VariantParser::_parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &line, String &r_err_str,
                                  ResourceParser *p_res_parser, int p_depth, ReadState &p_state) {
    // Bounds the recursion, and with it the stack, for text that nests without end. The outermost
    // value has depth 0, and a value at exactly MAX_DEPTH is still accepted. The writer applies
    // the same limit.
    if (p_depth > MAX_DEPTH) {
        r_err_str = "Values nest deeper than " + itos(MAX_DEPTH) + " levels";
        return ERR_PARSE_ERROR;
    }

    switch (p_token.type) {
    case TK_BRACE_OPEN: {
        Dictionary dict;
        const Error err = _parse_dictionary(dict, p_stream, line, r_err_str, p_res_parser, p_depth, p_state);
        if (err != OK) {
            return err;
        }
        r_value = dict;
        return OK;
    }
    case TK_BRACKET_OPEN: {
        Array array;
        const Error err = _parse_array(array, p_stream, line, r_err_str, p_res_parser, p_depth, p_state);
        if (err != OK) {
            return err;
        }
        r_value = array;
        return OK;
    }
    // The tokenizer has already made the finished value for these three.
    case TK_STRING:
    case TK_NUMBER:
    case TK_COLOR:
        r_value = p_token.value;
        return OK;
    case TK_IDENTIFIER:
        break;
    default:
        r_err_str = "Expected value, got " + String(tk_name[p_token.type]) + ".";
        return ERR_PARSE_ERROR;
    }

    const String id = p_token.value;
    // Shared by the cases below that read floats. It has to start empty, because the list reader
    // appends.
    Vector<float> args;
    Error err = OK;
    switch (_find_identifier(id)) {
    case ID_TRUE:
        r_value = true;
        return OK;
    case ID_FALSE:
        r_value = false;
        return OK;
    case ID_NULL:
        r_value = Variant();
        return OK;
    case ID_INF:
        r_value = std::numeric_limits<double>::infinity();
        return OK;
    case ID_INF_NEG:
        r_value = -std::numeric_limits<double>::infinity();
        return OK;
    case ID_NAN:
        r_value = std::numeric_limits<double>::quiet_NaN();
        return OK;

    // Math types: the stored components in order.
    case ID_VECTOR2:
        if ((err = _parse_reals(p_stream, 2, args, line, r_err_str)) != OK) {
            return err;
        }
        r_value = Vector2(args[0], args[1]);
        return OK;
    case ID_VECTOR3:
        if ((err = _parse_reals(p_stream, 3, args, line, r_err_str)) != OK) {
            return err;
        }
        r_value = Vector3(args[0], args[1], args[2]);
        return OK;
    case ID_RECT2:
        if ((err = _parse_reals(p_stream, 4, args, line, r_err_str)) != OK) {
            return err;
        }
        // Position first, then size, as the writer's table lists them.
        r_value = Rect2(Point2(args[0], args[1]), Size2(args[2], args[3]));
        return OK;
    case ID_TRANSFORM2D: {
        if ((err = _parse_reals(p_stream, 6, args, line, r_err_str)) != OK) {
            return err;
        }
        Transform2D m;
        // Two numbers for each of the three elements: i = 2 takes args[4] and args[5]. The
        // writer's table uses the same i * 2 layout, and the two must change together.
        for (int i = 0; i < 3; i++) {
            m.elements[i] = Vector2(args[i * 2 + 0], args[i * 2 + 1]);
        }
        r_value = m;
        return OK;
    }
    case ID_PLANE:
        if ((err = _parse_reals(p_stream, 4, args, line, r_err_str)) != OK) {
            return err;
        }
        r_value = Plane(args[0], args[1], args[2], args[3]);
        return OK;
    case ID_QUAT:
        if ((err = _parse_reals(p_stream, 4, args, line, r_err_str)) != OK) {
            return err;
        }
        r_value = Quat(args[0], args[1], args[2], args[3]);
        return OK;
    case ID_AABB:
        if ((err = _parse_reals(p_stream, 6, args, line, r_err_str)) != OK) {
            return err;
        }
        r_value = ::AABB(Vector3(args[0], args[1], args[2]), Vector3(args[3], args[4], args[5]));
        return OK;
    case ID_BASIS: {
        if ((err = _parse_reals(p_stream, 9, args, line, r_err_str)) != OK) {
            return err;
        }
        Basis b;
        // Three numbers for each element: i = 1 takes args[3] to args[5]. The writer lists
        // elements[i][j] at i * 3 + j, so what it writes comes back in the same places.
        for (int i = 0; i < 3; i++) {
            b.elements[i] = Vector3(args[i * 3 + 0], args[i * 3 + 1], args[i * 3 + 2]);
        }
        r_value = b;
        return OK;
    }
    case ID_TRANSFORM: {
        if ((err = _parse_reals(p_stream, 12, args, line, r_err_str)) != OK) {
            return err;
        }
        Transform t;
        // Nine numbers for the basis, laid out as for Basis alone, then three for the origin at
        // indexes 9 to 11.
        for (int i = 0; i < 3; i++) {
            t.basis.elements[i] = Vector3(args[i * 3 + 0], args[i * 3 + 1], args[i * 3 + 2]);
        }
        t.origin = Vector3(args[9], args[10], args[11]);
        r_value = t;
        return OK;
    }
    case ID_COLOR:
        if ((err = _parse_reals(p_stream, 4, args, line, r_err_str)) != OK) {
            return err;
        }
        r_value = Color(args[0], args[1], args[2], args[3]);
        return OK;

    case ID_NODE_PATH: {
        Variant path;
        if ((err = _parse_single_argument(p_stream, TK_STRING, "Expected string as argument for NodePath()", path, line,
                                          r_err_str)) != OK) {
            return err;
        }
        r_value = NodePath(String(path));
        return OK;
    }
    case ID_RID: {
        // An RID names a record of this run only: its text form keeps the id, which reads back as
        // the number.
        Variant number;
        if ((err = _parse_single_argument(p_stream, TK_NUMBER, "Expected number as argument", number, line,
                                          r_err_str)) != OK) {
            return err;
        }
        r_value = number;
        return OK;
    }
    case ID_OBJECT:
        return _parse_object(r_value, p_stream, line, r_err_str, p_res_parser, p_depth, p_state);
    case ID_INPUT_EVENT:
        return _parse_input_event(p_stream, r_value, line, r_err_str);
    case ID_RESOURCE: {
        Token token;
        (void)get_token(p_stream, token, line, r_err_str);
        if (token.type != TK_PAREN_OPEN) {
            r_err_str = "Expected '('";
            return ERR_PARSE_ERROR;
        }
        ParseResourceFunc hook = nullptr;
        // The spelling picks the hook. Without a resource parser, or when the chosen function is
        // null, all three spellings fall back to a quoted path below.
        if (p_res_parser) {
            hook = id == "Resource"      ? p_res_parser->resource_func
                   : id == "SubResource" ? p_res_parser->sub_resource_func
                                         : p_res_parser->ext_resource_func;
        }
        if (hook) {
            Ref<Resource> res;
            // The "(" is already taken, and no ")" is read after the hook returns, so the hook has
            // to consume the arguments and the closing parenthesis itself.
            const Error hook_err = hook(p_res_parser->userdata, p_stream, res, line, r_err_str);
            if (hook_err != OK) {
                return hook_err;
            }
            r_value = Variant(res.ptr());
            return OK;
        }
        // No hook for it: a quoted path, loaded through the resource loader.
        (void)get_token(p_stream, token, line, r_err_str);
        if (token.type != TK_STRING) {
            r_err_str = "Expected string as argument for Resource().";
            return ERR_PARSE_ERROR;
        }
        const String path = token.value;
        // The resource is loaded before the ")" is checked, so a missing parenthesis is noticed
        // only after the load.
        Ref<Resource> res = ResourceLoader::load(path);
        if (res.is_null()) {
            r_err_str = "Can't load resource at path: '" + path + "'.";
            return ERR_PARSE_ERROR;
        }
        (void)get_token(p_stream, token, line, r_err_str);
        if (token.type != TK_PAREN_CLOSE) {
            r_err_str = "Expected ')'";
            return ERR_PARSE_ERROR;
        }
        r_value = Variant(res.ptr());
        return OK;
    }

    case ID_POOL_BYTE_ARRAY: {
        // The number of elements is known only at the ")", so they are collected in a Vector first
        // and then copied to a pool array of the right size in one go. The int and real arrays
        // below do the same.
        Vector<uint8_t> bytes;
        if ((err = _parse_construct<uint8_t>(p_stream, bytes, line, r_err_str)) != OK) {
            return err;
        }
        PoolByteArray pool;
        if ((err = _fill_pool(bytes, pool, r_err_str)) != OK) {
            return err;
        }
        r_value = pool;
        return OK;
    }
    case ID_POOL_INT_ARRAY: {
        Vector<int> ints;
        if ((err = _parse_construct<int>(p_stream, ints, line, r_err_str)) != OK) {
            return err;
        }
        PoolIntArray pool;
        if ((err = _fill_pool(ints, pool, r_err_str)) != OK) {
            return err;
        }
        r_value = pool;
        return OK;
    }
    case ID_POOL_REAL_ARRAY: {
        // Any count is valid here, so this goes to parse_float_list() and not to _parse_reals(),
        // which wants an exact one.
        if ((err = parse_float_list(p_stream, args, line, r_err_str)) != OK) {
            return err;
        }
        PoolRealArray pool;
        if ((err = _fill_pool(args, pool, r_err_str)) != OK) {
            return err;
        }
        r_value = pool;
        return OK;
    }
    case ID_POOL_STRING_ARRAY: {
        PoolStringArray pool;
        if ((err = _parse_string_list(p_stream, pool, line, r_err_str)) != OK) {
            return err;
        }
        r_value = pool;
        return OK;
    }
    case ID_POOL_VECTOR2_ARRAY: {
        PoolVector2Array pool;
        // The 2 is the number of floats per element and must fit the maker passed at the end of
        // the call. The same holds for 3 and 4 in the next two cases.
        if ((err = _parse_float_pool<Vector2, 2>(p_stream, pool, line, r_err_str, _make_vector2)) != OK) {
            return err;
        }
        r_value = pool;
        return OK;
    }
    case ID_POOL_VECTOR3_ARRAY: {
        PoolVector3Array pool;
        if ((err = _parse_float_pool<Vector3, 3>(p_stream, pool, line, r_err_str, _make_vector3)) != OK) {
            return err;
        }
        r_value = pool;
        return OK;
    }
    case ID_POOL_COLOR_ARRAY: {
        PoolColorArray pool;
        if ((err = _parse_float_pool<Color, 4>(p_stream, pool, line, r_err_str, _make_color)) != OK) {
            return err;
        }
        r_value = pool;
        return OK;
    }
    case ID_UNKNOWN:
        break;
    }

    r_err_str = "Unexpected identifier: '" + id + "'.";
    return ERR_PARSE_ERROR;
}

// For callers that have read the first token themselves, with the stream standing right after it.
// To read a value from its beginning, use parse().
Error VariantParser::parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &line, String &r_err_str,
                                 ResourceParser *p_res_parser) {
    ERR_FAIL_NULL_V(p_stream, ERR_INVALID_PARAMETER);
    return _parse_top_value(p_token, r_value, p_stream, line, r_err_str, p_res_parser);
}

// -- Tags and the line reader -------------------------------------------------------------------------

Error VariantParser::_parse_tag_at(Token &p_token, Stream *p_stream, int &line, String &r_err_str, Tag &r_tag,
                                   ResourceParser *p_res_parser, bool p_simple_tag) {
    // Cleared even if the text then proves not to be a tag, so a Tag reused over several calls
    // does not carry fields from one to the next.
    r_tag.fields.clear();

    if (p_token.type != TK_BRACKET_OPEN) {
        r_err_str = "Expected '['";
        return ERR_PARSE_ERROR;
    }

    if (p_simple_tag) {
        // The raw text up to "]".
        r_tag.name = "";
        TokenBuffer raw;
        while (true) {
            // Reads characters and not tokens, since the name may hold spaces and signs that are
            // no tokens: "[ My part, 2 ]" gives the name "My part, 2". A character can still be
            // saved at this point, hence _take_char(). The name cannot contain "]", and no fields
            // are read in this mode.
            const CharType c = _take_char(p_stream);
            if (p_stream->is_eof()) {
                r_err_str = "Unexpected EOF while parsing simple tag";
                return ERR_PARSE_ERROR;
            }
            if (c == ']') {
                break;
            }
            if (c == '\n') {
                line++;
            }
            raw.append(c);
        }
        LocalVector<CharType, int> storage;
        const CharType *text = nullptr;
        const int len = _decode_stream_text(p_stream, raw, storage, text);
        // Decoding needs the whole raw text, because a character may span several bytes, so it
        // waits until the "]" has been found. Blanks at both ends are removed, those inside stay.
        r_tag.name = _make_string(text, len).strip_edges();
        return OK;
    }

    // Tokenizer results are not looked at here: a bad token shows up as the tag's own message.
    Token token;
    (void)get_token(p_stream, token, line, r_err_str);
    if (token.type != TK_IDENTIFIER) {
        r_err_str = "Expected identifier (tag name)";
        return ERR_PARSE_ERROR;
    }
    r_tag.name = token.value;

    bool parsing_tag = true; // still reading the name: "." and ":" join parts to it
    while (true) {
        if (p_stream->is_eof()) {
            r_err_str = "Unexpected End of File while parsing tag: " + r_tag.name;
            return ERR_FILE_CORRUPT;
        }
        (void)get_token(p_stream, token, line, r_err_str);
        if (token.type == TK_BRACKET_CLOSE) {
            return OK;
        }
        // For "[a.b:c x=1]" the name grows to "a.b:c" and x becomes a field. Once the first field
        // begins, a period or colon is refused.
        if (parsing_tag && (token.type == TK_PERIOD || token.type == TK_COLON)) {
            r_tag.name += token.type == TK_PERIOD ? "." : ":";
            (void)get_token(p_stream, token, line, r_err_str);
            if (token.type != TK_IDENTIFIER) {
                r_err_str = "Expected Identifier";
                return ERR_PARSE_ERROR;
            }
            r_tag.name += String(token.value);
            continue;
        }
        parsing_tag = false;
        if (token.type != TK_IDENTIFIER) {
            r_err_str = "Expected Identifier";
            return ERR_PARSE_ERROR;
        }
        const String key = token.value;

        (void)get_token(p_stream, token, line, r_err_str);
        if (token.type != TK_EQUAL) {
            return ERR_PARSE_ERROR; // the error text is left as it was
        }
        (void)get_token(p_stream, token, line, r_err_str);
        Variant value;
        // Each field is a top-level value with its own depth count and object list. If a later
        // field fails, the fields before it stay in r_tag.
        const Error err = _parse_top_value(token, value, p_stream, line, r_err_str, p_res_parser);
        if (err != OK) {
            return err;
        }
        // A field given twice keeps the later value.
        r_tag.fields[key] = value;
    }
}

Error VariantParser::_parse_tag(Token &p_token, Stream *p_stream, int &line, String &r_err_str, Tag &r_tag,
                                ResourceParser *p_res_parser, bool p_simple_tag) {
    ERR_FAIL_NULL_V(p_stream, ERR_INVALID_PARAMETER);
    return _parse_tag_at(p_token, p_stream, line, r_err_str, r_tag, p_res_parser, p_simple_tag);
}

Error VariantParser::parse_tag(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser,
                               bool p_simple_tag) {
    ERR_FAIL_NULL_V(p_stream, ERR_INVALID_PARAMETER);
    Token token;
    (void)get_token(p_stream, token, line, r_err_str);
    // The end of input here is the normal end of a file of tags: it has its own code and leaves
    // r_err_str untouched, so a calling loop can tell it from a real error.
    if (token.type == TK_EOF) {
        return ERR_FILE_EOF;
    }
    if (token.type != TK_BRACKET_OPEN) {
        r_err_str = "Expected '['";
        return ERR_PARSE_ERROR;
    }
    return _parse_tag_at(token, p_stream, line, r_err_str, r_tag, p_res_parser, p_simple_tag);
}

// Reads one item per call. A tag fills r_tag and leaves r_assign empty; an assignment fills
// r_assign and r_value; the end of input gives ERR_FILE_EOF without a message, also when
// characters of a key were collected but no "=" came. Callers tell a tag from an assignment by
// r_assign, which is why it is cleared first.
Error VariantParser::parse_tag_assign_eof(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, String &r_assign,
                                          Variant &r_value, ResourceParser *p_res_parser, bool p_simple_tag) {
    ERR_FAIL_NULL_V(p_stream, ERR_INVALID_PARAMETER);
    r_assign = "";
    // The key's raw characters: decoded from UTF-8 at the "=" like any other text of a byte stream.
    TokenBuffer what;
    String quoted_key;

    while (true) {
        const CharType c = _take_char(p_stream);
        if (p_stream->is_eof()) {
            return ERR_FILE_EOF;
        }

        if (c == ';') {
            while (true) {
                const CharType ch = p_stream->get_char();
                if (p_stream->is_eof()) {
                    return ERR_FILE_EOF;
                }
                if (ch == '\n') {
                    line++;
                    break;
                }
            }
            continue;
        }

        // "[" opens a tag only before any part of a key. In "list[0]=1" it is an ordinary
        // character and the key is "list[0]".
        if (c == '[' && what.length() == 0 && quoted_key.empty()) {
            // Put back because parse_tag() reads the bracket itself as its first token.
            p_stream->saved = '[';
            return parse_tag(p_stream, line, r_err_str, r_tag, p_res_parser, p_simple_tag);
        }

        if (_code(c) <= 32) {
            if (c == '\n') {
                line++;
            }
            // Blanks are dropped inside a bare key too: "my key = 1" assigns to "mykey". A key
            // that needs its spaces has to be quoted.
            continue;
        }

        if (c == '"') {
            // The quote goes back to the stream so that get_token() reads the whole string, with
            // its escapes and its decoding.
            p_stream->saved = '"';
            Token token;
            const Error err = get_token(p_stream, token, line, r_err_str);
            if (err != OK) {
                return err;
            }
            if (token.type != TK_STRING) {
                r_err_str = "Error reading quoted string";
                return ERR_INVALID_DATA;
            }
            // The quoted text replaces whatever was collected before.
            quoted_key = token.value;
            what.clear();
            continue;
        }

        if (c == '=') {
            // Bare text after a quoted part is joined to it: "a b"/c = 1 gives the key "a b/c".
            // The bytes are complete only at the "=", so this is the first point where they can be
            // decoded.
            if (what.length() > 0) {
                LocalVector<CharType, int> storage;
                const CharType *text = nullptr;
                const int len = _decode_stream_text(p_stream, what, storage, text);
                r_assign = quoted_key + _make_string(text, len);
            } else {
                r_assign = quoted_key;
            }
            // Whatever the token is, the value reader judges it.
            Token token;
            (void)get_token(p_stream, token, line, r_err_str);
            return _parse_top_value(token, r_value, p_stream, line, r_err_str, p_res_parser);
        }

        what.append(c);
    }
}

// -- Entry points -------------------------------------------------------------------------------------

Error VariantParser::parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_err_line) {
    ERR_FAIL_NULL_V(p_stream, ERR_INVALID_PARAMETER);
    // Reads one value and stops after it; text that follows is not looked at. r_err_line is the
    // running line counter itself, counted up from whatever the caller put in it, so the caller
    // must set it first.
    Token token;
    const Error err = get_token(p_stream, token, r_err_line, r_err_str);
    if (err != OK) {
        return err;
    }
    // Text with nothing but blanks and comments has a code of its own and no message.
    if (token.type == TK_EOF) {
        return ERR_FILE_EOF;
    }
    // There are no resource hooks on this route, so Resource( "path" ) and its two sister forms go
    // through the resource loader.
    return _parse_top_value(token, r_ret, p_stream, r_err_line, r_err_str, nullptr);
}

// The template's body is in this source file, so other source files can link only to the element
// types instantiated here. A new element type also needs a _construct_element() of its own.
template Error VariantParser::_parse_construct<float>(Stream *, Vector<float> &, int &, String &);
template Error VariantParser::_parse_construct<uint8_t>(Stream *, Vector<uint8_t> &, int &, String &);
template Error VariantParser::_parse_construct<int>(Stream *, Vector<int> &, int &, String &);

// -- Writer -------------------------------------------------------------------------------------------

namespace {

constexpr int REAL_TEXT_CAPACITY = 64; // the longest text is 24 characters ("-1.7976931348623157e+308")

// The text of real_to_text into r_out, zero-terminated.
void _format_real(double p_real, bool p_single, char *r_out) {
    // In single precision the value is rounded to float before anything else, so that all later
    // tests see what will be written. Taken as a float, 0.1 gives "0.1"; the same float seen as a
    // double would need a long row of digits.
    const float single = (float)p_real;
    const double value = p_single ? (double)single : p_real;
    const char *fixed = nullptr;
    // Negative zero compares equal to 0 and is written without its sign. In single precision a
    // value too small for a float, such as 1e-50, has become 0 by now and ends here as well.
    if (value == 0) {
        fixed = "0";
    } else if (std::isnan(value)) {
        fixed = "nan";
    } else if (std::isinf(value)) {
        fixed = value > 0 ? "inf" : "inf_neg";
    }
    if (fixed) {
        strcpy(r_out, fixed);
        return;
    }

    // The shortest digits that read back (exactly, by the reader's correctly rounded conversion)...
    char sci[64];
    // Scientific form is asked for because its shape is fixed: digits, perhaps a point, then "e"
    // and a signed exponent. That makes the digits and the exponent easy to separate below,
    // whatever the size of the number.
    const std::to_chars_result res = p_single
                                         ? std::to_chars(sci, sci + sizeof(sci), single, std::chars_format::scientific)
                                         : std::to_chars(sci, sci + sizeof(sci), value, std::chars_format::scientific);
    *res.ptr = 0;
    const char *c = sci;
    const bool negative = *c == '-';
    c += negative ? 1 : 0;
    char digits[32];
    int digit_count = 0;
    // Collects the digits without the point, so "1.25e+01" gives "125". The first digit has the
    // weight of the exponent.
    for (; *c && *c != 'e'; c++) {
        if (*c >= '0' && *c <= '9' && digit_count < (int)sizeof(digits)) {
            digits[digit_count++] = *c;
        }
    }
    // atoi() takes the sign and the leading zero: "-07" gives -7 and "+02" gives 2.
    const int exponent = *c == 'e' ? atoi(c + 1) : 0;

    // ...laid out as printf's "%g" lays out that many digits, and never fewer than its default six:
    // fixed notation while the exponent is from -4 to below the precision, else d.ddde+XX.
    const int precision = MAX(digit_count, 6);
    char *out = r_out;
    int n = 0;
    if (negative) {
        out[n++] = '-';
    }
    if (exponent >= -4 && exponent < precision) {
        if (exponent < 0) {
            out[n++] = '0';
            out[n++] = '.';
            // One zero fewer than the exponent's size stands before the digits. For 0.00015 the
            // digits are "15" and the exponent is -4: three zeros follow "0.", then 15.
            for (int i = -1; i > exponent; i--) {
                out[n++] = '0';
            }
            for (int i = 0; i < digit_count; i++) {
                out[n++] = digits[i];
            }
        } else {
            // The whole part has exponent + 1 places, filled with zeros when the digits run out:
            // "12" with exponent 3 gives 1200. Digits left over go after a point: "125" with
            // exponent 1 gives 12.5.
            for (int i = 0; i <= exponent; i++) {
                out[n++] = i < digit_count ? digits[i] : '0';
            }
            if (digit_count > exponent + 1) {
                out[n++] = '.';
                for (int i = exponent + 1; i < digit_count; i++) {
                    out[n++] = digits[i];
                }
            }
        }
    } else {
        out[n++] = digits[0];
        if (digit_count > 1) {
            out[n++] = '.';
            for (int i = 1; i < digit_count; i++) {
                out[n++] = digits[i];
            }
        }
        // The exponent has its sign and at least two digits: 1.5e-7 becomes "1.5e-07".
        n += snprintf(out + n, REAL_TEXT_CAPACITY - n, "e%c%02d", exponent < 0 ? '-' : '+',
                      exponent < 0 ? -exponent : exponent);
    }
    // snprintf() returns the length it wanted to write, which may exceed the room; the limit keeps
    // the terminator inside the buffer in that case.
    out[MIN(n, REAL_TEXT_CAPACITY - 1)] = 0;
}

} // namespace

// A whole number comes out without a point, 2.0 as "2". Where the text must read back as a real,
// the caller adds the ".0", as _write_real() does.
String VariantWriter::real_to_text(double p_real, bool p_single) {
    char text[REAL_TEXT_CAPACITY];
    _format_real(p_real, p_single, text);
    return String(text);
}

// The store callback for writing into memory. p_ud must point to a String that lives through the
// whole pass; write_to_string() passes its own result.
Error VariantWriter::append_to_string(void *p_ud, const String &p_string) {
    String *target = static_cast<String *>(p_ud);
    *target += p_string;
    return OK;
}

namespace {

// Strings and property names: backslash and quote escaped, every other character raw, which the
// reader takes back as it is. A zero character would end the reader's string: it is written as an
// escape.
String _escape_string(const String &p_string) {
    const int len = p_string.length();
    const CharType *src = p_string.ptr();
    // Most strings need no escape, so the text is searched first and returned unchanged if nothing
    // is found; only otherwise is a copy built.
    int i = 0;
    while (i < len && src[i] != '\\' && src[i] != '"' && src[i] != 0) {
        i++;
    }
    if (i == len) {
        return p_string;
    }
    LocalVector<CharType, int> out;
    out.reserve(len + 16);
    for (int k = 0; k < len; k++) {
        const CharType c = src[k];
        if (c == '\\' || c == '"') {
            // The text a"b becomes a\"b. Newlines and other control characters stay raw: the
            // reader keeps them and counts the lines.
            out.push_back('\\');
            out.push_back(c);
        } else if (c == 0) {
            for (const char *e = "\\u0000"; *e; e++) {
                out.push_back(*e);
            }
        } else {
            out.push_back(c);
        }
    }
    return _make_string(out.ptr(), out.size());
}

// Node paths and string-array elements: the C escapes, except that characters 7 and 11 (which the
// reader has no letter escape for) are written as \u escapes.
String _escape_c(const String &p_string) {
    // The single quote and the question mark need no escape for this reader, but it takes any
    // character after a backslash that has no meaning of its own as itself, so \' and \? read back
    // correctly.
    const int len = p_string.length();
    const CharType *src = p_string.ptr();
    LocalVector<CharType, int> out;
    out.reserve(len + 16);
    for (int k = 0; k < len; k++) {
        const CharType c = src[k];
        const char *escape = nullptr;
        switch (c) {
        case '\\':
            escape = "\\\\";
            break;
        case 0:
            escape = "\\u0000";
            break;
        case 7:
            escape = "\\u0007";
            break;
        case 8:
            escape = "\\b";
            break;
        case 12:
            escape = "\\f";
            break;
        case 10:
            escape = "\\n";
            break;
        case 13:
            escape = "\\r";
            break;
        case 9:
            escape = "\\t";
            break;
        case 11:
            escape = "\\u000b";
            break;
        case '\'':
            escape = "\\'";
            break;
        case '?':
            escape = "\\?";
            break;
        case '"':
            escape = "\\\"";
            break;
        default:
            break;
        }
        if (!escape) {
            out.push_back(c);
            continue;
        }
        for (const char *e = escape; *e; e++) {
            out.push_back(*e);
        }
    }
    return _make_string(out.ptr(), out.size());
}

// Appends the text of one single-precision component.
_FORCE_INLINE_ void _append_float(String &r_text, float p_value) {
    // No ".0" is added to whole numbers: inside a constructor the reader turns integers into
    // floats anyway, so "Vector2( 1, 2 )" loses nothing.
    char text[REAL_TEXT_CAPACITY];
    _format_real(p_value, true, text);
    r_text += text;
}

// The math types from Vector2 to Color, in type order: the constructor name of each and how its
// components are listed, as single-precision numbers.
struct MathText {
    Variant::Type type;
    // Must be a name that identifier_names knows, since the reader finds the type again by it.
    const char *name;
    int count;
    // Writes exactly count floats, in the order in which _parse_value() takes them as constructor
    // arguments.
    void (*components)(const Variant &p_value, float *r_values);
};

constexpr MathText math_texts[] = {
    {Variant::VECTOR2, "Vector2", 2,
     [](const Variant &p_value, float *r_values) {
         const Vector2 v = p_value;
         r_values[0] = v.x;
         r_values[1] = v.y;
     }},
    {Variant::RECT2, "Rect2", 4,
     [](const Variant &p_value, float *r_values) {
         const Rect2 r = p_value;
         r_values[0] = r.position.x;
         r_values[1] = r.position.y;
         r_values[2] = r.size.x;
         r_values[3] = r.size.y;
     }},
    {Variant::VECTOR3, "Vector3", 3,
     [](const Variant &p_value, float *r_values) {
         const Vector3 v = p_value;
         r_values[0] = v.x;
         r_values[1] = v.y;
         r_values[2] = v.z;
     }},
    {Variant::TRANSFORM2D, "Transform2D", 6,
     [](const Variant &p_value, float *r_values) {
         const Transform2D m = p_value;
         for (int i = 0; i < 3; i++) {
             r_values[i * 2 + 0] = m.elements[i].x;
             r_values[i * 2 + 1] = m.elements[i].y;
         }
     }},
    {Variant::PLANE, "Plane", 4,
     [](const Variant &p_value, float *r_values) {
         const Plane p = p_value;
         r_values[0] = p.normal.x;
         r_values[1] = p.normal.y;
         r_values[2] = p.normal.z;
         r_values[3] = p.d;
     }},
    {Variant::QUAT, "Quat", 4,
     [](const Variant &p_value, float *r_values) {
         const Quat q = p_value;
         r_values[0] = q.x;
         r_values[1] = q.y;
         r_values[2] = q.z;
         r_values[3] = q.w;
     }},
    {Variant::AABB, "AABB", 6,
     [](const Variant &p_value, float *r_values) {
         const ::AABB b = p_value;
         // Position at 0 to 2 and size at 3 to 5, matching the six arguments the reader takes.
         for (int i = 0; i < 3; i++) {
             r_values[i] = b.position[i];
             r_values[3 + i] = b.size[i];
         }
     }},
    {Variant::BASIS, "Basis", 9,
     [](const Variant &p_value, float *r_values) {
         const Basis b = p_value;
         for (int i = 0; i < 3; i++) {
             for (int j = 0; j < 3; j++) {
                 r_values[i * 3 + j] = b.elements[i][j];
             }
         }
     }},
    {Variant::TRANSFORM, "Transform", 12,
     [](const Variant &p_value, float *r_values) {
         const Transform t = p_value;
         for (int i = 0; i < 3; i++) {
             for (int j = 0; j < 3; j++) {
                 r_values[i * 3 + j] = t.basis.elements[i][j];
             }
             // The origin follows the nine numbers of the basis, at 9 to 11.
             r_values[9 + i] = t.origin[i];
         }
     }},
    {Variant::COLOR, "Color", 4,
     [](const Variant &p_value, float *r_values) {
         const Color c = p_value;
         for (int i = 0; i < 4; i++) {
             r_values[i] = c.components[i];
         }
     }},
};
// The largest count in the table, that of Transform. write() sizes its buffer by it, and the check
// below refuses an entry that needs more.
constexpr int MATH_TEXT_MAX_COMPONENTS = 12;

// Evaluated at compile time. Entry i must be the type VECTOR2 + i, so that write() can index the
// table by subtraction, and the last entry must be COLOR, so that no type at the end of the range
// is left without one.
constexpr bool math_texts_in_type_order() {
    for (int i = 0; i < (int)(sizeof(math_texts) / sizeof(math_texts[0])); i++) {
        if (math_texts[i].type != Variant::VECTOR2 + i || math_texts[i].count > MATH_TEXT_MAX_COMPONENTS) {
            return false;
        }
    }
    return math_texts[sizeof(math_texts) / sizeof(math_texts[0]) - 1].type == Variant::COLOR;
}
static_assert(math_texts_in_type_order(), "the table is indexed by type from Vector2 to Color");

// One writing pass: the hooks and the first failure, after which nothing more is stored.
class TextWriter {
    VariantWriter::StoreStringFunc store;
    void *store_ud;
    VariantWriter::EncodeResourceFunc encode_res_func; // null: resources are written as objects
    void *encode_res_ud;
    // Set by the first failure and not reset, so the code that emits brackets and separators need
    // not test each step.
    Error error = OK;

    // The only place that calls the store callback. After a failure it does nothing, so the
    // receiver gets no text beyond the gap.
    void _put(const String &p_text) {
        if (error == OK) {
            error = store(store_ud, p_text);
        }
    }

    void _put_floats(const char *p_name, const float *p_values, int p_count) {
        // The whole constructor is put together first and stored with a single call.
        String text = p_name;
        text += "( ";
        for (int i = 0; i < p_count; i++) {
            if (i > 0) {
                text += ", ";
            }
            _append_float(text, p_values[i]);
        }
        text += " )";
        _put(text);
    }

    // p_append_element(text, element) appends one element's text.
    template <class T, class F> void _put_pool(const char *p_name, const PoolVector<T> &p_pool, F p_append_element) {
        String text = p_name;
        text += "( ";
        const int count = p_pool.size();
        // Read access lasts until the function returns. One element may append several numbers
        // with their own commas: two Vector2 values give "( 1, 2, 3, 4 )", which the reader groups
        // again by its count per element.
        typename PoolVector<T>::Read r = p_pool.read();
        for (int i = 0; i < count; i++) {
            if (i > 0) {
                text += ", ";
            }
            p_append_element(text, r[i]);
        }
        text += " )";
        _put(text);
    }

public:
    TextWriter(VariantWriter::StoreStringFunc p_store, void *p_store_ud, VariantWriter::EncodeResourceFunc p_encode_res,
               void *p_encode_res_ud)
        : store(p_store), store_ud(p_store_ud), encode_res_func(p_encode_res), encode_res_ud(p_encode_res_ud) {}

    // write() returns nothing, so the result of the whole pass is asked for here at the end.
    Error get_error() const { return error; }

    void write(const Variant &p_variant, int p_depth);

private:
    void _write_real(double p_real);
    void _write_object(const Object *p_object, int p_depth);
    void _write_dictionary(const Dictionary &p_dictionary, int p_depth);
    void _write_array(const Array &p_array, int p_depth);
    void _write_pool(const Variant &p_pool);
};

void TextWriter::_write_real(double p_real) {
    String text = VariantWriter::real_to_text(p_real);
    // Without a point or an exponent the reader would make an integer of the text: 2.0 comes as
    // "2" and leaves as "2.0". "1e+06" already reads as a real. The three names must stay whole,
    // or they would no longer be recognised.
    if (text != "inf" && text != "inf_neg" && text != "nan" && text.find(".") < 0 && text.find("e") < 0) {
        text += ".0";
    }
    _put(text);
}

void TextWriter::_write_object(const Object *p_object, int p_depth) {
    // Reads back as a plain null, not as an object-typed one.
    if (!p_object) {
        _put("null");
        return;
    }
    if (encode_res_func) {
        if (const Resource *resource = Object::cast_to<Resource>(p_object)) {
            // The caller's own reference form (read back by its ResourceParser).
            const String text = encode_res_func(encode_res_ud, Ref<Resource>(const_cast<Resource *>(resource)));
            // An empty text means that the callback has no reference for this resource; it is then
            // tried by path and, failing that, written out as an object.
            if (!text.empty()) {
                _put(text);
                return;
            }
        }
    }
    // A resource that is a file of its own is referred to by its path, which the reader loads.
    if (const Resource *resource = Object::cast_to<Resource>(p_object)) {
        if (resource->get_path().is_resource_file()) {
            _put("Resource( \"" + resource->get_path() + "\")");
            return;
        }
    }
    // Field by field: the class name, then the stored and script properties in list order, each
    // name quoted and escaped as a string so that any name reads back.
    _put("Object(" + p_object->get_class() + ",");
    List<PropertyInfo> properties;
    p_object->get_property_list(&properties);
    bool first = true;
    for (const List<PropertyInfo>::Element *E = properties.front(); E; E = E->next()) {
        const PropertyInfo &property = E->get();
        // A property is written if it has at least one of the two flags; the others are left out
        // and keep their defaults when the object is read back.
        if (!(property.usage & (PROPERTY_USAGE_STORAGE | PROPERTY_USAGE_SCRIPT_VARIABLE))) {
            continue;
        }
        // The comma after the class name already separates the first property, so only later ones
        // bring a comma of their own: Object(Node,"a":1,"b":2).
        _put((first ? "\"" : ",\"") + _escape_string(property.name) + "\":");
        first = false;
        // Objects that refer to each other in a circle would go on for ever here; the growing
        // depth is what ends it, in write().
        write(p_object->get(property.name), p_depth + 1);
    }
    _put(")\n");
}

void TextWriter::_write_dictionary(const Dictionary &p_dictionary, int p_depth) {
    List<Variant> keys;
    p_dictionary.get_key_list(&keys);
    // Sorted keys make the text independent of the order of insertion, so equal dictionaries give
    // equal text. The order of insertion is not kept.
    keys.sort();
    _put("{\n");
    for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
        write(E->get(), p_depth + 1);
        _put(": ");
        const Variant *value = p_dictionary.getptr(E->get());
        write(value ? *value : Variant(), p_depth + 1);
        // The last entry has no comma. The layout is one entry per line between the braces.
        _put(E->next() ? ",\n" : "\n");
    }
    _put("}");
}

void TextWriter::_write_array(const Array &p_array, int p_depth) {
    _put("[ ");
    const int count = p_array.size();
    for (int i = 0; i < count; i++) {
        if (i > 0) {
            _put(", ");
        }
        // Elements go through write() with a greater depth, which also ends an array that contains
        // itself.
        write(p_array[i], p_depth + 1);
    }
    _put(" ]");
}

void TextWriter::_write_pool(const Variant &p_pool) {
    switch (p_pool.get_type()) {
    case Variant::POOL_BYTE_ARRAY:
        // The conversion operators are called by name so that each case states which pool type it
        // takes out of the Variant.
        _put_pool("PoolByteArray", p_pool.operator PoolByteArray(),
                  [](String &r_text, uint8_t p_byte) { r_text += itos(p_byte); });
        break;
    case Variant::POOL_INT_ARRAY:
        _put_pool("PoolIntArray", p_pool.operator PoolIntArray(),
                  [](String &r_text, int p_int) { r_text += itos(p_int); });
        break;
    case Variant::POOL_REAL_ARRAY:
        _put_pool("PoolRealArray", p_pool.operator PoolRealArray(),
                  [](String &r_text, real_t p_real) { _append_float(r_text, p_real); });
        break;
    case Variant::POOL_STRING_ARRAY:
        // Elements are quoted here and escaped by _escape_c(), so a quote or a comma inside an
        // element cannot be taken for the end of it.
        _put_pool("PoolStringArray", p_pool.operator PoolStringArray(), [](String &r_text, const String &p_string) {
            r_text += "\"";
            r_text += _escape_c(p_string);
            r_text += "\"";
        });
        break;
    case Variant::POOL_VECTOR2_ARRAY:
        // Vectors are written as bare numbers with no constructor around each, since the reader
        // expects one flat list of floats. The next two cases do the same with three and four
        // numbers.
        _put_pool("PoolVector2Array", p_pool.operator PoolVector2Array(), [](String &r_text, const Vector2 &p_v) {
            _append_float(r_text, p_v.x);
            r_text += ", ";
            _append_float(r_text, p_v.y);
        });
        break;
    case Variant::POOL_VECTOR3_ARRAY:
        _put_pool("PoolVector3Array", p_pool.operator PoolVector3Array(), [](String &r_text, const Vector3 &p_v) {
            for (int i = 0; i < 3; i++) {
                if (i > 0) {
                    r_text += ", ";
                }
                _append_float(r_text, p_v[i]);
            }
        });
        break;
    case Variant::POOL_COLOR_ARRAY:
        _put_pool("PoolColorArray", p_pool.operator PoolColorArray(), [](String &r_text, const Color &p_c) {
            for (int i = 0; i < 4; i++) {
                if (i > 0) {
                    r_text += ", ";
                }
                _append_float(r_text, p_c.components[i]);
            }
        });
        break;
    default:
        break;
    }
}

void TextWriter::write(const Variant &p_variant, int p_depth) {
    // Lets the recursion unwind quickly: once the pass has failed, nested values are no longer
    // visited.
    if (error != OK) {
        return;
    }
    if (unlikely(p_depth > VariantParser::MAX_DEPTH)) {
        // Set before the macro, which returns from the function. From then on _put() stores
        // nothing, so the text ends at this point and the caller sees the error code.
        error = ERR_OUT_OF_MEMORY;
        ERR_FAIL_MSG("Potential infinite recursion detected. Bailing.");
    }

    switch (p_variant.get_type()) {
    case Variant::NIL:
        _put("null");
        break;
    case Variant::BOOL:
        _put(p_variant.operator bool() ? "true" : "false");
        break;
    case Variant::INT:
        _put(itos(p_variant.operator int64_t()));
        break;
    case Variant::REAL:
        _write_real(p_variant.operator double());
        break;
    case Variant::STRING:
        _put("\"" + _escape_string(p_variant.operator String()) + "\"");
        break;
    case Variant::VECTOR2:
    case Variant::RECT2:
    case Variant::VECTOR3:
    case Variant::TRANSFORM2D:
    case Variant::PLANE:
    case Variant::QUAT:
    case Variant::AABB:
    case Variant::BASIS:
    case Variant::TRANSFORM:
    case Variant::COLOR: {
        // Valid because the static_assert above ties the table's order to the type numbers:
        // VECTOR3 is two after VECTOR2 and finds the third entry.
        const MathText &math = math_texts[p_variant.get_type() - Variant::VECTOR2];
        float values[MATH_TEXT_MAX_COMPONENTS];
        math.components(p_variant, values);
        _put_floats(math.name, values, math.count);
    } break;
    case Variant::NODE_PATH: {
        const NodePath path = p_variant;
        _put("NodePath(\"" + _escape_c(String(path)) + "\")");
    } break;
    case Variant::_RID: {
        // An RID names a record of this run only; the id is what its text can keep.
        const RID rid = p_variant;
        _put("RID( " + itos(rid.get_id()) + " )");
    } break;
    case Variant::OBJECT:
        _write_object(p_variant, p_depth);
        break;
    case Variant::DICTIONARY:
        _write_dictionary(p_variant, p_depth);
        break;
    case Variant::ARRAY:
        _write_array(p_variant, p_depth);
        break;
    // The pool arrays are the types expected to arrive here, and _write_pool() tells them apart.
    default:
        _write_pool(p_variant);
        break;
    }
}

} // namespace

Error VariantWriter::write(const Variant &p_variant, StoreStringFunc p_store_string_func, void *p_store_string_ud,
                           EncodeResourceFunc p_encode_res_func, void *p_encode_res_ud) {
    ERR_FAIL_NULL_V(p_store_string_func, ERR_INVALID_PARAMETER);
    // The text goes to the callback in many pieces, so after an error the receiver may already
    // hold the beginning of it. The resource callback may be null; the store callback may not.
    TextWriter writer(p_store_string_func, p_store_string_ud, p_encode_res_func, p_encode_res_ud);
    writer.write(p_variant, 0);
    return writer.get_error();
}

Error VariantWriter::write_to_string(const Variant &p_variant, String &r_string, EncodeResourceFunc p_encode_res_func,
                                     void *p_encode_res_ud) {
    // Emptied because the callback only appends. If the write fails, r_string holds the part
    // written before the failure, so the result code has to be checked before the text is used.
    r_string = "";
    return write(p_variant, append_to_string, &r_string, p_encode_res_func, p_encode_res_ud);
}
