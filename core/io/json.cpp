#include "core/io/json.h"

// Sections: printing (numbers, strings, values); the tokenizer (strings, numbers, the rest); the
// reader (values, arrays, objects, the whole text).

#include <charconv>
#include <cmath>
#include <cstring>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/error/error_macros.h"
#include "core/templates/list.h"
#include "core/templates/local_vector.h"

const char *JSON::tk_name[TK_MAX] = {
    "'{'", "'}'", "'['", "']'", "identifier", "string", "number", "':'", "','", "EOF",
};

// -- Printing -------------------------------------------------------------------------------------

// The fewest digits that read back to the same double, never in exponent form: an integral value
// has no decimal point ("1", "100000000000000000000"). NaN and the infinities have no JSON form and
// keep the engine's names for them.
static void _append_real(String &r_text, double p_value) {
    if (std::isnan(p_value)) {
        r_text += "nan";
        return;
    }
    if (std::isinf(p_value)) {
        r_text += p_value < 0 ? "-inf" : "inf";
        return;
    }
    // The longest plain form, of the smallest subnormal, is "0." and 323 zeros before its digit.
    char digits[512];
    const std::to_chars_result result =
        std::to_chars(digits, digits + sizeof(digits) - 1, p_value, std::chars_format::fixed);
    DEV_ASSERT(result.ec == std::errc());
    *result.ptr = 0;
    r_text += digits;
}

// p_string between double quotes, escaped so that any JSON reader gets it back: the short escapes
// where JSON has one, \u00XX for the other control characters. Everything else, non-ASCII
// included, is copied as it is.
static void _append_quoted(String &r_text, const String &p_string) {
    const CharType *src = p_string.ptr();
    const int length = p_string.length();

    int64_t escaped_length = (int64_t)length + 2;
    for (int i = 0; i < length; i++) {
        const uint32_t c = (uint32_t)src[i];
        if (c == '"' || c == '\\' || c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t') {
            escaped_length += 1;
        } else if (c < 0x20) {
            escaped_length += 5;
        }
    }
    const int at = r_text.length();
    ERR_FAIL_COND_MSG(escaped_length > (int64_t)INT32_MAX - 1 - at, "Text too long for a String.");
    if (r_text.resize(at + (int)escaped_length + 1) != OK) { // reported by the allocator
        return;
    }

    static const char hex_digits[] = "0123456789abcdef";
    CharType *dst = r_text.ptrw() + at;
    *dst++ = '"';
    for (int i = 0; i < length; i++) {
        const CharType c = src[i];
        const uint32_t code = (uint32_t)c;
        const char *short_escape = nullptr;
        switch (code) {
        case '"':
            short_escape = "\\\"";
            break;
        case '\\':
            short_escape = "\\\\";
            break;
        case '\b':
            short_escape = "\\b";
            break;
        case '\f':
            short_escape = "\\f";
            break;
        case '\n':
            short_escape = "\\n";
            break;
        case '\r':
            short_escape = "\\r";
            break;
        case '\t':
            short_escape = "\\t";
            break;
        default:
            break;
        }
        if (short_escape) {
            *dst++ = short_escape[0];
            *dst++ = short_escape[1];
        } else if (code < 0x20) {
            *dst++ = '\\';
            *dst++ = 'u';
            *dst++ = '0';
            *dst++ = '0';
            *dst++ = hex_digits[code >> 4];
            *dst++ = hex_digits[code & 0xF];
        } else {
            *dst++ = c;
        }
    }
    *dst++ = '"';
    *dst = 0;
}

// A container _print_var does not enter: reported as a check of m_cond_text returning the marker
// would be (the texts callers know from the marker-set form of this walk), and the marker printed
// in its place.
#define JSON_PRINT_CUT(m_cond, m_cond_text, m_marker, m_msg)                                                           \
    if (unlikely(m_cond)) {                                                                                            \
        _err_print_error(FUNCTION_STR, __FILE__, __LINE__,                                                             \
                         "Condition \"" m_cond_text "\" is true. Returned: " #m_marker, m_msg);                        \
        r_text += m_marker;                                                                                            \
        return;                                                                                                        \
    } else                                                                                                             \
        ((void)0)

String JSON::indent_text(const String &p_indent, int p_depth) {
    String text;
    if (p_indent.empty()) {
        return text;
    }
    for (int i = 0; i < p_depth; i++) {
        text += p_indent;
    }
    return text;
}

String JSON::_print_var(const Variant &p_var, const String &p_indent, int p_cur_indent, bool p_sort_keys,
                        const VisitGuard *p_open) {
    String text;
    _print_var(text, p_var, p_indent, p_cur_indent, p_sort_keys, p_open);
    return text;
}

void JSON::_print_var(String &r_text, const Variant &p_var, const String &p_indent, int p_cur_indent, bool p_sort_keys,
                      const VisitGuard *p_open) {
    const bool pretty = !p_indent.empty();
    const char *colon = pretty ? ": " : ":";
    const char *end_statement = pretty ? "\n" : "";

    switch (p_var.get_type()) {
    case Variant::NIL:
        r_text += "null";
        return;
    case Variant::BOOL:
        r_text += p_var.operator bool() ? "true" : "false";
        return;
    case Variant::INT:
        r_text += itos(p_var.operator int64_t());
        return;
    case Variant::REAL:
        _append_real(r_text, p_var.operator double());
        return;
    case Variant::POOL_INT_ARRAY:
    case Variant::POOL_REAL_ARRAY:
    case Variant::POOL_STRING_ARRAY:
    case Variant::ARRAY: {
        const Array a = p_var;
        const VisitGuard visit(a.id(), p_open);
        JSON_PRINT_CUT(visit.is_cycle(), "p_markers.has(a.id())", "\"[...]\"",
                       "Converting circular structure to JSON.");
        JSON_PRINT_CUT(visit.is_too_deep(), "p_cur_indent >= MAX_DEPTH", "\"[...]\"",
                       "Values nest deeper than 1024 levels.");
        r_text += "[";
        r_text += end_statement;
        for (int i = 0; i < a.size(); i++) {
            if (i > 0) {
                r_text += ",";
                r_text += end_statement;
            }
            r_text += indent_text(p_indent, p_cur_indent + 1);
            _print_var(r_text, a.get(i), p_indent, p_cur_indent + 1, p_sort_keys, &visit);
        }
        r_text += end_statement;
        r_text += indent_text(p_indent, p_cur_indent);
        r_text += "]";
        return;
    }
    case Variant::DICTIONARY: {
        const Dictionary d = p_var;
        const VisitGuard visit(d.id(), p_open);
        JSON_PRINT_CUT(visit.is_cycle(), "p_markers.has(d.id())", "\"{...}\"",
                       "Converting circular structure to JSON.");
        JSON_PRINT_CUT(visit.is_too_deep(), "p_cur_indent >= MAX_DEPTH", "\"{...}\"",
                       "Values nest deeper than 1024 levels.");
        r_text += "{";
        r_text += end_statement;
        List<Variant> keys;
        d.get_key_list(&keys);
        if (p_sort_keys) {
            keys.sort();
        }
        for (const List<Variant>::Element *E = keys.front(); E; E = E->next()) {
            if (E != keys.front()) {
                r_text += ",";
                r_text += end_statement;
            }
            r_text += indent_text(p_indent, p_cur_indent + 1);
            // Every key is written as a string, whatever its type.
            _print_var(r_text, Variant(E->get().operator String()), p_indent, p_cur_indent + 1, p_sort_keys,
                       &visit);
            r_text += colon;
            const Variant *value = d.getptr(E->get());
            _print_var(r_text, value ? *value : Variant(), p_indent, p_cur_indent + 1, p_sort_keys, &visit);
        }
        r_text += end_statement;
        r_text += indent_text(p_indent, p_cur_indent);
        r_text += "}";
        return;
    }
    default:
        // Strings, and every type JSON has no form for, as their String form.
        _append_quoted(r_text, p_var.operator String());
        return;
    }
}

#undef JSON_PRINT_CUT

String JSON::print(const Variant &p_var, const String &p_indent, bool p_sort_keys) {
    return _print_var(p_var, p_indent, 0, p_sort_keys, nullptr);
}

// -- Tokenizer ------------------------------------------------------------------------------------
// Every read is bounded by the length as well as by a 0, so a String without its terminator, or
// with a 0 inside, is read safely.

static _FORCE_INLINE_ bool _is_digit(uint32_t p_c) {
    return p_c >= '0' && p_c <= '9';
}

static _FORCE_INLINE_ bool _is_letter(uint32_t p_c) {
    return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z');
}

static _FORCE_INLINE_ int _hex_value(uint32_t p_c) {
    if (p_c >= '0' && p_c <= '9') {
        return (int)(p_c - '0');
    }
    if (p_c >= 'a' && p_c <= 'f') {
        return (int)(p_c - 'a' + 10);
    }
    if (p_c >= 'A' && p_c <= 'F') {
        return (int)(p_c - 'A' + 10);
    }
    return -1;
}

// The four hex digits after "\u" at p_str[p_at], or an error.
static Error _read_hex4(const CharType *p_str, int p_at, int p_len, uint32_t &r_value, String &r_err_str) {
    uint32_t value = 0;
    for (int j = 0; j < 4; j++) {
        const uint32_t c = p_at + j < p_len ? (uint32_t)p_str[p_at + j] : 0;
        if (c == 0) {
            r_err_str = "Unterminated String";
            return ERR_PARSE_ERROR;
        }
        const int digit = _hex_value(c);
        if (digit < 0) {
            r_err_str = "Malformed hex constant in string";
            return ERR_PARSE_ERROR;
        }
        value = (value << 4) | (uint32_t)digit;
    }
    r_value = value;
    return OK;
}

const Variant &JSON::StringCache::get(const CharType *p_text, int p_length, uint32_t p_hash) {
    if (p_length == 0 || p_length > MAX_LENGTH) {
        uncached = String(p_text, p_length);
        return uncached;
    }
    const int at = (p_hash ^ (p_hash >> 11)) & (SLOTS - 1);
    String &slot = slots[at];
    // The hash first: a text met once is told apart without reading the slot's String, which is
    // seldom in the cache any more.
    if (slot_hashes[at] == p_hash && slot.length() == p_length &&
        memcmp(slot.ptr(), p_text, p_length * sizeof(CharType)) == 0 && values[at].get_type() == Variant::STRING) {
        return values[at];
    }
    if (missed_hashes[at] != p_hash) {
        missed_hashes[at] = p_hash;
        uncached = String(p_text, p_length);
        return uncached;
    }
    slot = String(p_text, p_length);
    values[at] = slot;
    slot_hashes[at] = p_hash;
    return values[at];
}

// index is at the opening quote.
Error JSON::_get_string(const CharType *p_str, int &index, int p_len, Token &r_token, int &line, String &r_err_str,
                        StringCache *p_cache) {
    const int start = index + 1;

    // Find the closing quote first, so that a string without escapes is copied in one go.
    int end = start;
    bool has_escapes = false;
    int line_feeds = 0;
    uint32_t hash = StringCache::HASH_SEED;
    while (true) {
        // The common characters first, in a tight loop: everything above '"' but the backslash.
        while (end < p_len) {
            const uint32_t plain = (uint32_t)p_str[end];
            if (plain <= '"' || plain == '\\') {
                break;
            }
            hash = StringCache::hash_step(hash, plain);
            end++;
        }
        const uint32_t c = end < p_len ? (uint32_t)p_str[end] : 0;
        if (c == 0) {
            line += line_feeds;
            index = end;
            r_err_str = "Unterminated String";
            return ERR_PARSE_ERROR;
        }
        if (c == '"') {
            break;
        }
        hash = StringCache::hash_step(hash, c); // of no use once an escape is seen
        if (c == '\\') {
            has_escapes = true;
            end++;
            if (end >= p_len || p_str[end] == 0) {
                line += line_feeds;
                index = end;
                r_err_str = "Unterminated String";
                return ERR_PARSE_ERROR;
            }
        }
        if (p_str[end] == '\n') {
            line_feeds++;
        }
        end++;
    }

    if (!has_escapes) {
        line += line_feeds;
        index = end + 1;
        r_token.type = TK_STRING;
        r_token.text = &p_cache->get(p_str + start, end - start, hash);
        r_token.hash = hash;
        return OK;
    }

    // Escapes only ever shorten the text: decode into a buffer of the raw length, then trim it.
    String decoded;
    if (decoded.resize(end - start + 1) != OK) { // reported by the allocator
        r_err_str = "Out of memory";
        return ERR_OUT_OF_MEMORY;
    }
    CharType *const decoded_start = decoded.ptrw();
    CharType *dst = decoded_start;
    int i = start;
    while (i < end) {
        const CharType c = p_str[i];
        if (c != '\\') {
            if (c == '\n') {
                line++;
            }
            *dst++ = c;
            i++;
            continue;
        }
        const CharType next = p_str[i + 1]; // the first scan saw a character after every backslash
        i += 2;
        switch (next) {
        case 'b':
            *dst++ = '\b';
            break;
        case 'f':
            *dst++ = '\f';
            break;
        case 'n':
            *dst++ = '\n';
            break;
        case 'r':
            *dst++ = '\r';
            break;
        case 't':
            *dst++ = '\t';
            break;
        case 'u': {
            uint32_t code = 0;
            Error err = _read_hex4(p_str, i, p_len, code, r_err_str);
            if (err != OK) {
                index = i;
                return err;
            }
            i += 4;
            if (code >= 0xDC00 && code <= 0xDFFF) {
                index = i;
                r_err_str = "Unpaired surrogate in string";
                return ERR_PARSE_ERROR;
            }
            if (code >= 0xD800 && code <= 0xDBFF) {
                // A character beyond the 16-bit range comes as two escapes: high half, then low half.
                if (!(i + 1 < p_len && p_str[i] == '\\' && p_str[i + 1] == 'u')) {
                    index = i;
                    r_err_str = "Unpaired surrogate in string";
                    return ERR_PARSE_ERROR;
                }
                uint32_t low = 0;
                err = _read_hex4(p_str, i + 2, p_len, low, r_err_str);
                if (err != OK) {
                    index = i + 2;
                    return err;
                }
                if (!(low >= 0xDC00 && low <= 0xDFFF)) {
                    index = i + 2;
                    r_err_str = "Unpaired surrogate in string";
                    return ERR_PARSE_ERROR;
                }
                i += 6;
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            }
            *dst++ = (CharType)code;
        } break;
        default:
            // Any other escaped character stands for itself: \" \\ \/ and the rest.
            if (next == '\n') {
                line++;
            }
            *dst++ = next;
            break;
        }
    }
    const int decoded_length = (int)(dst - decoded_start);
    *dst = 0;
    hash = String::hash(decoded_start, decoded_length); // while the text is at hand
    if (decoded_length == 0) {
        decoded = String();
    } else if (decoded.resize(decoded_length + 1) != OK) { // shrinking; reported by the allocator
        r_err_str = "Out of memory";
        return ERR_OUT_OF_MEMORY;
    }
    index = end + 1;
    r_token.type = TK_STRING;
    r_token.hash = hash;
    p_cache->uncached = decoded;
    r_token.text = &p_cache->uncached;
    return OK;
}

// index is at "-" or a digit. The syntax: an optional "-", digits with at most one "." among them,
// then an exponent when "e" or "E" is followed by digits (with an optional sign). The value is the
// double nearest to the text.
Error JSON::_get_number(const CharType *p_str, int &index, int p_len, Token &r_token, String &r_err_str) {
    int i = index;
    const bool negative = p_str[i] == '-';
    if (negative) {
        i++;
    }
    int digit_count = 0;
    int digits_before_point = -1; // -1 while no "." was seen
    int significant_digits = 0;   // the digits from the first nonzero one on
    uint64_t mantissa = 0;        // the digits as an integer, exact while at most 19 are significant
    for (; i < p_len; i++) {
        const uint32_t c = (uint32_t)p_str[i];
        const uint32_t digit = c - '0'; // wraps above 9 for anything below '0'
        if (digit <= 9) {
            if (significant_digits < 19) {
                mantissa = mantissa * 10 + digit;
            }
            significant_digits += mantissa != 0; // leading zeros leave the mantissa 0
            digit_count++;
        } else if (c == '.' && digits_before_point < 0) {
            digits_before_point = digit_count;
        } else {
            break;
        }
    }
    if (digit_count == 0) { // "-" or "-." alone
        r_err_str = "Unexpected character.";
        return ERR_PARSE_ERROR;
    }
    if (digits_before_point < 0) {
        digits_before_point = digit_count;
    }
    int64_t exponent = 0; // only needed to tell overflow from underflow; clamped far past both
    if (i < p_len && (p_str[i] == 'e' || p_str[i] == 'E')) {
        int j = i + 1;
        bool exponent_negative = false;
        if (j < p_len && (p_str[j] == '+' || p_str[j] == '-')) {
            exponent_negative = p_str[j] == '-';
            j++;
        }
        if (j < p_len && _is_digit((uint32_t)p_str[j])) {
            for (; j < p_len && _is_digit((uint32_t)p_str[j]); j++) {
                if (exponent < ((int64_t)1 << 40)) {
                    exponent = exponent * 10 + (p_str[j] - '0');
                }
            }
            if (exponent_negative) {
                exponent = -exponent;
            }
            i = j;
        }
    }

    // Most numbers have few digits: with at most 15 significant ones and a power of ten of at most
    // 22, both are exact doubles and one multiplication or division rounds correctly.
    static const double powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                           1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const int first_nonzero = significant_digits ? digit_count - significant_digits : -1; // -1: all are 0
    const int64_t scale = exponent - (digit_count - digits_before_point);
    if (significant_digits <= 15 && scale >= -22 && scale <= 22) {
        double value = (double)mantissa;
        value = scale >= 0 ? value * powers_of_ten[scale] : value / powers_of_ten[-scale];
        index = i;
        r_token.type = TK_NUMBER;
        r_token.number = negative ? -value : value;
        return OK;
    }

    // The text is ASCII by now: convert it to bytes for the exact conversion.
    const int text_length = i - index;
    char small_buffer[64];
    LocalVector<char, int> large_buffer;
    char *text = small_buffer;
    if (text_length > (int)sizeof(small_buffer)) {
        large_buffer.resize(text_length);
        text = large_buffer.ptr();
    }
    for (int k = 0; k < text_length; k++) {
        text[k] = (char)p_str[index + k];
    }
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(text, text + text_length, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Beyond the doubles: infinity when the leading digit stands above 10^0, else 0.
        const int64_t magnitude = first_nonzero < 0 ? 0 : digits_before_point - first_nonzero - 1 + exponent;
        value = magnitude > 0 ? INFINITY : 0.0;
        if (negative) {
            value = -value;
        }
    } else {
        DEV_ASSERT(result.ec == std::errc() && result.ptr == text + text_length);
    }

    index = i;
    r_token.type = TK_NUMBER;
    r_token.number = value;
    return OK;
}

// 0 for "false", 1 for "true", 2 for "null", -1 for any other word.
static _FORCE_INLINE_ int8_t _literal_word(const CharType *p_text, int p_length) {
    static const char *const words[] = {"false", "true", "null"};
    for (int8_t w = 0; w < 3; w++) {
        const char *word = words[w];
        int i = 0;
        while (i < p_length && word[i] && (uint32_t)p_text[i] == (uint32_t)(unsigned char)word[i]) {
            i++;
        }
        if (i == p_length && !word[i]) {
            return w;
        }
    }
    return -1;
}

Error JSON::_get_token(const CharType *p_str, int &index, int p_len, Token &r_token, int &line, String &r_err_str,
                       StringCache *p_cache) {
    if (p_len <= 0) {
        return ERR_PARSE_ERROR;
    }
    while (true) {
        const uint32_t c = index < p_len ? (uint32_t)p_str[index] : 0;
        switch (c) {
        case 0:
            r_token.type = TK_EOF;
            return OK;
        case '\n':
            line++;
            index++;
            continue;
        case '{':
            r_token.type = TK_CURLY_BRACKET_OPEN;
            index++;
            return OK;
        case '}':
            r_token.type = TK_CURLY_BRACKET_CLOSE;
            index++;
            return OK;
        case '[':
            r_token.type = TK_BRACKET_OPEN;
            index++;
            return OK;
        case ']':
            r_token.type = TK_BRACKET_CLOSE;
            index++;
            return OK;
        case ':':
            r_token.type = TK_COLON;
            index++;
            return OK;
        case ',':
            r_token.type = TK_COMMA;
            index++;
            return OK;
        case '"':
            return _get_string(p_str, index, p_len, r_token, line, r_err_str, p_cache);
        default:
            break;
        }
        if (c <= 32) {
            index++;
            continue;
        }
        if (c == '-' || _is_digit(c)) {
            return _get_number(p_str, index, p_len, r_token, r_err_str);
        }
        if (_is_letter(c)) {
            const int start = index;
            uint32_t hash = StringCache::HASH_SEED;
            while (index < p_len && _is_letter((uint32_t)p_str[index])) {
                hash = StringCache::hash_step(hash, (uint32_t)p_str[index]);
                index++;
            }
            r_token.type = TK_IDENTIFIER;
            r_token.word = _literal_word(p_str + start, index - start);
            // Only a word that is none of the three needs its text, for the message.
            r_token.text = r_token.word < 0 ? &p_cache->get(p_str + start, index - start, hash) : nullptr;
            return OK;
        }
        r_err_str = "Unexpected character.";
        return ERR_PARSE_ERROR;
    }
}

// -- Reader ---------------------------------------------------------------------------------------

// Moves p_from's value into the Nil p_to without touching reference counts, leaving p_from Nil.
// Sound for the values the reader makes (strings, arrays, dictionaries, plain values): none holds a
// pointer into itself, and vectors of Variants move them by realloc the same way.
static _FORCE_INLINE_ void _move_value(Variant &p_from, Variant &p_to) {
    DEV_ASSERT(p_to.get_type() == Variant::NIL);
    memcpy(static_cast<void *>(&p_to), static_cast<const void *>(&p_from), sizeof(Variant));
    memnew_placement(&p_from, Variant);
}

Error JSON::_parse_value(Variant &value, Token &p_token, const CharType *p_str, int &index, int p_len, int &line,
                         String &r_err_str, int p_depth, ReadState *p_state) {
    switch (p_token.type) {
    case TK_CURLY_BRACKET_OPEN: {
        if (p_depth >= MAX_DEPTH) {
            r_err_str = "Values nest deeper than " + itos(MAX_DEPTH) + " levels";
            return ERR_PARSE_ERROR;
        }
        Dictionary d;
        const Error err = _parse_object(d, p_str, index, p_len, line, r_err_str, p_depth + 1, p_state);
        if (err != OK) {
            return err;
        }
        value = d;
        return OK;
    }
    case TK_BRACKET_OPEN: {
        if (p_depth >= MAX_DEPTH) {
            r_err_str = "Values nest deeper than " + itos(MAX_DEPTH) + " levels";
            return ERR_PARSE_ERROR;
        }
        Array a;
        const Error err = _parse_array(a, p_str, index, p_len, line, r_err_str, p_depth + 1, p_state);
        if (err != OK) {
            return err;
        }
        value = a;
        return OK;
    }
    case TK_IDENTIFIER:
        switch (p_token.word) {
        case 0:
            value = false;
            return OK;
        case 1:
            value = true;
            return OK;
        case 2:
            value = Variant();
            return OK;
        default:
            r_err_str = "Expected 'true','false' or 'null', got '" + p_token.text->operator String() + "'.";
            return ERR_PARSE_ERROR;
        }
    case TK_STRING:
        if (p_token.text == &p_state->strings.uncached && value.get_type() == Variant::NIL) {
            // A string no slot keeps is taken over instead of shared with the cache.
            _move_value(p_state->strings.uncached, value);
        } else {
            value = *p_token.text;
        }
        return OK;
    case TK_NUMBER:
        value = p_token.number;
        return OK;
    default:
        r_err_str = "Expected value, got " + String(tk_name[p_token.type]) + ".";
        return ERR_PARSE_ERROR;
    }
}

JSON::ValueStack::~ValueStack() {
    truncate(0);
    if (values) {
        Memory::free_static(values);
    }
}

Variant *JSON::ValueStack::push() {
    if (count == capacity) {
        ERR_FAIL_COND_V_MSG(capacity >= (UINT32_MAX / 2) / sizeof(Variant), nullptr, "Too many values for the stack.");
        const uint32_t new_capacity = capacity ? capacity * 2 : 64;
        // Moved by realloc, as vectors of Variants are: the values the reader makes (strings, arrays,
        // dictionaries and plain values) hold no pointer into themselves.
        Variant *new_values =
            static_cast<Variant *>(Memory::realloc_static(values, (size_t)new_capacity * sizeof(Variant)));
        if (!new_values) { // reported by the allocator; the old block is kept
            return nullptr;
        }
        values = new_values;
        capacity = new_capacity;
    }
    return memnew_placement(&values[count++], Variant);
}

void JSON::ValueStack::truncate(uint32_t p_count) {
    while (count > p_count) {
        values[--count].~Variant();
    }
}

// After "["; p_depth counts the containers around the elements. The elements wait on the state's
// stack until the "]", when the array is made at its final size.
Error JSON::_parse_array(Array &r_array, const CharType *p_str, int &index, int p_len, int &line, String &r_err_str,
                         int p_depth, ReadState *p_state) {
    ValueStack &stack = p_state->elements;
    const uint32_t base = stack.count;
    Error err = _read_elements(p_str, index, p_len, line, r_err_str, p_depth, p_state);
    if (err == OK) {
        const int count = (int)(stack.count - base);
        if (count > 0 && r_array.resize(count) != OK) { // reported by the vector
            r_err_str = "Out of memory";
            err = ERR_OUT_OF_MEMORY;
        } else if (count > 0) {
            // The new storage is this array's alone and holds count Nils: the elements move over.
            Variant *elements = &r_array[0];
            for (int i = 0; i < count; i++) {
                _move_value(stack.values[base + i], elements[i]);
            }
        }
    }
    stack.truncate(base);
    return err;
}

// The elements up to and with "]", pushed on the state's stack.
Error JSON::_read_elements(const CharType *p_str, int &index, int p_len, int &line, String &r_err_str, int p_depth,
                           ReadState *p_state) {
    ValueStack &stack = p_state->elements;
    Token token;
    bool need_comma = false;
    while (true) {
        if (index >= p_len) {
            r_err_str = "Expected ']'";
            return ERR_PARSE_ERROR;
        }
        Error err = _get_token(p_str, index, p_len, token, line, r_err_str, &p_state->strings);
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
        if (token.type == TK_BRACKET_OPEN || token.type == TK_CURLY_BRACKET_OPEN) {
            // A container pushes its own elements while it is read: it goes on the stack after.
            Variant value;
            err = _parse_value(value, token, p_str, index, p_len, line, r_err_str, p_depth, p_state);
            if (err != OK) {
                return err;
            }
            Variant *slot = stack.push();
            if (!slot) {
                r_err_str = "Out of memory";
                return ERR_OUT_OF_MEMORY;
            }
            _move_value(value, *slot);
        } else {
            // Read in place: nothing else is pushed meanwhile.
            Variant *slot = stack.push();
            if (!slot) {
                r_err_str = "Out of memory";
                return ERR_OUT_OF_MEMORY;
            }
            err = _parse_value(*slot, token, p_str, index, p_len, line, r_err_str, p_depth, p_state);
            if (err != OK) {
                return err;
            }
        }
        need_comma = true;
    }
}

// After "{"; p_depth counts the containers around the values.
Error JSON::_parse_object(Dictionary &r_object, const CharType *p_str, int &index, int p_len, int &line,
                          String &r_err_str, int p_depth, ReadState *p_state) {
    Token token;
    Token value_token;
    bool need_comma = false;
    if (index >= p_len) {
        r_err_str = "Expected '}'";
        return ERR_PARSE_ERROR;
    }
    while (true) {
        Error err = _get_token(p_str, index, p_len, token, line, r_err_str, &p_state->strings);
        if (err != OK) {
            return err;
        }
        if (token.type == TK_CURLY_BRACKET_CLOSE) {
            return OK;
        }
        if (need_comma) {
            if (token.type != TK_COMMA) {
                r_err_str = "Expected '}' or ','";
                return ERR_PARSE_ERROR;
            }
            need_comma = false;
        } else {
            if (token.type != TK_STRING) {
                r_err_str = "Expected key";
                return ERR_PARSE_ERROR;
            }
            // The entry is made before the next token replaces the key's text. Read in place: a
            // repeated key keeps its first place and takes the later value. When anything after
            // the key fails, the whole object is dropped, the entry with it.
            Variant &slot = r_object._get_or_insert(*token.text, token.hash);
            err = _get_token(p_str, index, p_len, value_token, line, r_err_str, &p_state->strings);
            if (err != OK) {
                return err;
            }
            if (value_token.type != TK_COLON) {
                r_err_str = "Expected ':'";
                return ERR_PARSE_ERROR;
            }
            if (index >= p_len) {
                r_err_str = "Expected '}'";
                return ERR_PARSE_ERROR;
            }
            err = _get_token(p_str, index, p_len, value_token, line, r_err_str, &p_state->strings);
            if (err != OK) {
                return err;
            }
            err = _parse_value(slot, value_token, p_str, index, p_len, line, r_err_str, p_depth, p_state);
            if (err != OK) {
                return err;
            }
            need_comma = true;
        }
        if (index >= p_len) {
            r_err_str = "Expected '}'";
            return ERR_PARSE_ERROR;
        }
    }
}

Error JSON::parse(const String &p_json, Variant &r_ret, String &r_err_str, int &r_err_line) {
    const CharType *str = p_json.c_str();
    const int length = p_json.length();
    int index = 0;
    r_err_line = 0;

    ReadState state;
    Token token;
    Error err = _get_token(str, index, length, token, r_err_line, r_err_str, &state.strings);
    if (err != OK) {
        return err;
    }
    err = _parse_value(r_ret, token, str, index, length, r_err_line, r_err_str, 0, &state);
    if (err == OK && index < length) {
        // Only whitespace may follow the value.
        err = _get_token(str, index, length, token, r_err_line, r_err_str, &state.strings);
        if (err != OK || token.type != TK_EOF) {
            r_err_str = "Expected 'EOF'";
            r_ret = Variant();
            return ERR_PARSE_ERROR;
        }
    }
    return err;
}
