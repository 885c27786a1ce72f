#include "core/io/json.h"

// Sections: printing (numbers, strings, values); the tokenizer (strings, numbers, the rest); the
// reader (values, arrays, objects, the whole text).

#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// with a 0 inside, is read safely: a 0 ends the text as its end does.

// The reading of one text. The cursor and the line count live here; the grammar below reads the
// same tokens, in the same order, with the same messages whichever path a token takes.
class JSON::Reader {
public:
    const CharType *at;        // the next code unit to read
    const CharType *const end; // one past the last
    int &line;                 // line feeds read so far
    String &error;             // the message of a failure
    StringCache strings;
    ValueStack elements;

    Reader(const CharType *p_text, int p_length, int &r_line, String &r_error) :
            at(p_text), end(p_text + p_length), line(r_line), error(r_error) {}

    // The code unit at p, 0 at the end.
    _FORCE_INLINE_ uint32_t unit(const CharType *p) const { return p < end ? (uint32_t)*p : 0; }

    // The next token, read into r_token. p_key asks a string's hash whatever its length.
    _FORCE_INLINE_ Error read_token(Token &r_token, bool p_key = false);
    Error read_string(Token &r_token, bool p_key);
    Error read_escaped_string(Token &r_token, const CharType *p_start, const CharType *p_quote);
    Error read_number(Token &r_token);
    Error read_word(Token &r_token);

    // One value, p_token being its first token; p_depth counts the containers around it. r_value is
    // assigned only once the value is complete.
    Error read_value(Variant &r_value, Token &p_token, int p_depth);
    // After "[" / "{", up to and with the closing bracket.
    Error read_array(Array &r_array, int p_depth);
    Error read_elements(int p_depth);
    Error read_object(Dictionary &r_object, int p_depth);

    static _FORCE_INLINE_ uint32_t hash_of(const CharType *p_text, int p_length) {
        uint32_t hash = StringCache::HASH_SEED;
        for (int i = 0; i < p_length; i++) {
            hash = StringCache::hash_step(hash, (uint32_t)p_text[i]);
        }
        return hash;
    }

    Error fail(const char *p_message) {
        error = p_message;
        return ERR_PARSE_ERROR;
    }
};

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

// The four hex digits after "\u" at p_at, or an error.
static Error _read_hex4(const CharType *p_at, const CharType *p_end, uint32_t &r_value, String &r_err_str) {
    uint32_t value = 0;
    for (int j = 0; j < 4; j++) {
        const uint32_t c = p_at + j < p_end ? (uint32_t)p_at[j] : 0;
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

// A String of the p_length (> 0) code units at p_text, none of them 0, made in one allocation.
// False when memory ran out (reported by the allocator).
static _FORCE_INLINE_ bool _make_string(String &r_string, const CharType *p_text, int p_length) {
    if (r_string.resize(p_length + 1) != OK) {
        return false;
    }
    CharType *dst = r_string.ptrw();
    memcpy(dst, p_text, (size_t)p_length * sizeof(CharType));
    dst[p_length] = 0;
    return true;
}

const Variant &JSON::StringCache::get(const CharType *p_text, int p_length, uint32_t p_hash) {
    if (p_length == 0 || p_length > MAX_LENGTH) {
        String text;
        if (p_length > 0) {
            (void)_make_string(text, p_text, p_length); // a failure was reported; the text stays empty
        }
        uncached = text;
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
    String text;
    (void)_make_string(text, p_text, p_length); // a failure was reported; the text stays empty
    if (missed_hashes[at] != p_hash) {
        missed_hashes[at] = p_hash;
        uncached = text;
        return uncached;
    }
    slot = text;
    values[at] = slot;
    slot_hashes[at] = p_hash;
    return values[at];
}

// The first code unit at or after p_from, before p_end, that ends a run of plain string text: '"',
// '\\' or a control character; p_end when there is none. The vector loop also stops at code units
// that are negative as CharType; the caller takes those as plain text and goes on.
static _FORCE_INLINE_ const CharType *_plain_run_end(const CharType *p_from, const CharType *p_end) {
    const CharType *p = p_from;
#if defined(__SSE2__)
    static_assert(sizeof(CharType) == 4, "four code units per vector");
    const __m128i quote = _mm_set1_epi32('"');
    const __m128i backslash = _mm_set1_epi32('\\');
    const __m128i space = _mm_set1_epi32(' ');
    while (p_end - p >= 4) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(units, quote), _mm_cmpeq_epi32(units, backslash)),
                                           _mm_cmplt_epi32(units, space));
        const int mask = _mm_movemask_epi8(stops);
        if (mask) {
            return p + (__builtin_ctz((unsigned)mask) >> 2);
        }
        p += 4;
    }
#endif
    while (p < p_end) {
        const uint32_t c = (uint32_t)*p;
        if (c < ' ' || c == '"' || c == '\\') {
            break;
        }
        p++;
    }
    return p;
}

// at is at the opening quote.
Error JSON::Reader::read_string(Token &r_token, bool p_key) {
    const CharType *const start = at + 1;

    // Find the closing quote first, so that a string without escapes is copied in one go.
    const CharType *p = start;
    bool has_escapes = false;
    int line_feeds = 0;
    while (true) {
        p = _plain_run_end(p, end);
        const uint32_t c = unit(p);
        if (c == '"') {
            break;
        }
        if (c == 0) {
            line += line_feeds;
            at = p;
            return fail("Unterminated String");
        }
        if (c == '\\') {
            has_escapes = true;
            p++;
            if (unit(p) == 0) {
                line += line_feeds;
                at = p;
                return fail("Unterminated String");
            }
        }
        if (*p == '\n') {
            line_feeds++;
        }
        p++;
    }

    if (has_escapes) {
        return read_escaped_string(r_token, start, p); // counts the line feeds as it decodes
    }
    line += line_feeds;
    at = p + 1;
    const int length = (int)(p - start);
    // Only keys and the strings the cache may keep need the hash.
    const uint32_t hash = p_key || length <= StringCache::MAX_LENGTH ? hash_of(start, length) : 0;
    r_token.type = TK_STRING;
    r_token.text = &strings.get(start, length, hash);
    r_token.hash = hash;
    return OK;
}

// The string from p_start to its closing quote p_quote holds escapes. They only ever shorten the
// text: it is decoded into a buffer of the raw length, then trimmed.
Error JSON::Reader::read_escaped_string(Token &r_token, const CharType *p_start, const CharType *p_quote) {
    String decoded;
    if (decoded.resize((int)(p_quote - p_start) + 1) != OK) { // reported by the allocator
        error = "Out of memory";
        return ERR_OUT_OF_MEMORY;
    }
    CharType *const decoded_start = decoded.ptrw();
    CharType *dst = decoded_start;
    const CharType *p = p_start;
    while (p < p_quote) {
        const CharType c = *p;
        if (c != '\\') {
            if (c == '\n') {
                line++;
            }
            *dst++ = c;
            p++;
            continue;
        }
        const CharType next = p[1]; // the first scan saw a character after every backslash
        p += 2;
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
            Error err = _read_hex4(p, end, code, error);
            if (err != OK) {
                at = p;
                return err;
            }
            p += 4;
            if (code >= 0xDC00 && code <= 0xDFFF) {
                at = p;
                return fail("Unpaired surrogate in string");
            }
            if (code >= 0xD800 && code <= 0xDBFF) {
                // A character beyond the 16-bit range comes as two escapes: high half, then low half.
                if (!(p + 1 < end && p[0] == '\\' && p[1] == 'u')) {
                    at = p;
                    return fail("Unpaired surrogate in string");
                }
                uint32_t low = 0;
                err = _read_hex4(p + 2, end, low, error);
                if (err != OK) {
                    at = p + 2;
                    return err;
                }
                if (!(low >= 0xDC00 && low <= 0xDFFF)) {
                    at = p + 2;
                    return fail("Unpaired surrogate in string");
                }
                p += 6;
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
    const uint32_t hash = hash_of(decoded_start, decoded_length); // while the text is at hand
    if (decoded_length == 0) {
        decoded = String();
    } else if (decoded.resize(decoded_length + 1) != OK) { // shrinking; reported by the allocator
        error = "Out of memory";
        return ERR_OUT_OF_MEMORY;
    }
    at = p_quote + 1;
    r_token.type = TK_STRING;
    r_token.hash = hash;
    strings.uncached = decoded;
    r_token.text = &strings.uncached;
    return OK;
}

// at is at "-" or a digit. The syntax: an optional "-", digits with at most one "." among them,
// then an exponent when "e" or "E" is followed by digits (with an optional sign). The value is the
// double nearest to the text.
Error JSON::Reader::read_number(Token &r_token) {
    // Offsets from the first code unit of the number.
    const CharType *const p_str = at;
    const int p_len = (int)(end - at);
    int i = 0;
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
        return fail("Unexpected character.");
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
        at = p_str + i;
        r_token.type = TK_NUMBER;
        r_token.number = negative ? -value : value;
        return OK;
    }

    // The text is ASCII by now: convert it to bytes for the exact conversion.
    const int text_length = i;
    char small_buffer[64];
    LocalVector<char, int> large_buffer;
    char *text = small_buffer;
    if (text_length > (int)sizeof(small_buffer)) {
        large_buffer.resize(text_length);
        text = large_buffer.ptr();
    }
    for (int k = 0; k < text_length; k++) {
        text[k] = (char)p_str[k];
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

    at = p_str + i;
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

// at is at a letter. A word is letters only.
Error JSON::Reader::read_word(Token &r_token) {
    const CharType *const start = at;
    const CharType *p = at;
    while (p < end && _is_letter((uint32_t)*p)) {
        p++;
    }
    at = p;
    const int length = (int)(p - start);
    r_token.type = TK_IDENTIFIER;
    r_token.word = _literal_word(start, length);
    // Only a word that is none of the three needs its text, for the message.
    r_token.text = r_token.word < 0 ? &strings.get(start, length, hash_of(start, length)) : nullptr;
    return OK;
}

Error JSON::Reader::read_token(Token &r_token, bool p_key) {
    while (true) {
        const uint32_t c = unit(at);
        switch (c) {
        case 0:
            r_token.type = TK_EOF;
            return OK;
        case '\n':
            line++;
            at++;
            continue;
        case '{':
            r_token.type = TK_CURLY_BRACKET_OPEN;
            at++;
            return OK;
        case '}':
            r_token.type = TK_CURLY_BRACKET_CLOSE;
            at++;
            return OK;
        case '[':
            r_token.type = TK_BRACKET_OPEN;
            at++;
            return OK;
        case ']':
            r_token.type = TK_BRACKET_CLOSE;
            at++;
            return OK;
        case ':':
            r_token.type = TK_COLON;
            at++;
            return OK;
        case ',':
            r_token.type = TK_COMMA;
            at++;
            return OK;
        case '"':
            return read_string(r_token, p_key);
        default:
            break;
        }
        if (c <= 32) { // every other control character and the space
            at++;
            continue;
        }
        if (c == '-' || _is_digit(c)) {
            return read_number(r_token);
        }
        if (_is_letter(c)) {
            return read_word(r_token);
        }
        return fail("Unexpected character.");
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

Error JSON::Reader::read_value(Variant &r_value, Token &p_token, int p_depth) {
    switch (p_token.type) {
    case TK_CURLY_BRACKET_OPEN: {
        if (p_depth >= MAX_DEPTH) {
            error = "Values nest deeper than " + itos(MAX_DEPTH) + " levels";
            return ERR_PARSE_ERROR;
        }
        Dictionary d;
        const Error err = read_object(d, p_depth + 1);
        if (err != OK) {
            return err;
        }
        r_value = d;
        return OK;
    }
    case TK_BRACKET_OPEN: {
        if (p_depth >= MAX_DEPTH) {
            error = "Values nest deeper than " + itos(MAX_DEPTH) + " levels";
            return ERR_PARSE_ERROR;
        }
        Array a;
        const Error err = read_array(a, p_depth + 1);
        if (err != OK) {
            return err;
        }
        r_value = a;
        return OK;
    }
    case TK_IDENTIFIER:
        switch (p_token.word) {
        case 0:
            r_value = false;
            return OK;
        case 1:
            r_value = true;
            return OK;
        case 2:
            r_value = Variant();
            return OK;
        default:
            error = "Expected 'true','false' or 'null', got '" + p_token.text->operator String() + "'.";
            return ERR_PARSE_ERROR;
        }
    case TK_STRING:
        if (p_token.text == &strings.uncached && r_value.get_type() == Variant::NIL) {
            // A string no slot keeps is taken over instead of shared with the cache.
            _move_value(strings.uncached, r_value);
        } else {
            r_value = *p_token.text;
        }
        return OK;
    case TK_NUMBER:
        r_value = p_token.number;
        return OK;
    default:
        error = "Expected value, got " + String(tk_name[p_token.type]) + ".";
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

// After "["; p_depth counts the containers around the elements. The elements wait on the stack
// until the "]", when the array is made at its final size.
Error JSON::Reader::read_array(Array &r_array, int p_depth) {
    const uint32_t base = elements.count;
    Error err = read_elements(p_depth);
    if (err == OK) {
        const int count = (int)(elements.count - base);
        if (count > 0 && r_array.resize(count) != OK) { // reported by the vector
            error = "Out of memory";
            err = ERR_OUT_OF_MEMORY;
        } else if (count > 0) {
            // The new storage is this array's alone and holds count Nils: the elements move over.
            Variant *values = &r_array[0];
            for (int i = 0; i < count; i++) {
                _move_value(elements.values[base + i], values[i]);
            }
        }
    }
    elements.truncate(base);
    return err;
}

// The elements up to and with "]", pushed on the stack.
Error JSON::Reader::read_elements(int p_depth) {
    Token token;
    bool need_comma = false;
    while (true) {
        if (at >= end) {
            return fail("Expected ']'");
        }
        Error err = read_token(token);
        if (err != OK) {
            return err;
        }
        if (token.type == TK_BRACKET_CLOSE) {
            return OK;
        }
        if (need_comma) {
            if (token.type != TK_COMMA) {
                return fail("Expected ','");
            }
            need_comma = false;
            continue;
        }
        if (token.type == TK_BRACKET_OPEN || token.type == TK_CURLY_BRACKET_OPEN) {
            // A container pushes its own elements while it is read: it goes on the stack after.
            Variant value;
            err = read_value(value, token, p_depth);
            if (err != OK) {
                return err;
            }
            Variant *slot = elements.push();
            if (!slot) {
                error = "Out of memory";
                return ERR_OUT_OF_MEMORY;
            }
            _move_value(value, *slot);
        } else {
            // Read in place: nothing else is pushed meanwhile.
            Variant *slot = elements.push();
            if (!slot) {
                error = "Out of memory";
                return ERR_OUT_OF_MEMORY;
            }
            err = read_value(*slot, token, p_depth);
            if (err != OK) {
                return err;
            }
        }
        need_comma = true;
    }
}

// After "{"; p_depth counts the containers around the values.
Error JSON::Reader::read_object(Dictionary &r_object, int p_depth) {
    Token token;
    Token value_token;
    bool need_comma = false;
    if (at >= end) {
        return fail("Expected '}'");
    }
    while (true) {
        Error err = read_token(token, !need_comma);
        if (err != OK) {
            return err;
        }
        if (token.type == TK_CURLY_BRACKET_CLOSE) {
            return OK;
        }
        if (need_comma) {
            if (token.type != TK_COMMA) {
                return fail("Expected '}' or ','");
            }
            need_comma = false;
        } else {
            if (token.type != TK_STRING) {
                return fail("Expected key");
            }
            // The entry is made before the next token replaces the key's text. Read in place: a
            // repeated key keeps its first place and takes the later value. When anything after
            // the key fails, the whole object is dropped, the entry with it.
            Variant &slot = r_object._get_or_insert(*token.text, token.hash);
            err = read_token(value_token);
            if (err != OK) {
                return err;
            }
            if (value_token.type != TK_COLON) {
                return fail("Expected ':'");
            }
            if (at >= end) {
                return fail("Expected '}'");
            }
            err = read_token(value_token);
            if (err != OK) {
                return err;
            }
            err = read_value(slot, value_token, p_depth);
            if (err != OK) {
                return err;
            }
            need_comma = true;
        }
        if (at >= end) {
            return fail("Expected '}'");
        }
    }
}

Error JSON::parse(const String &p_json, Variant &r_ret, String &r_err_str, int &r_err_line) {
    r_err_line = 0;
    const int length = p_json.length();
    if (length <= 0) {
        return ERR_PARSE_ERROR; // the empty text, without a message
    }
    Reader reader(p_json.ptr(), length, r_err_line, r_err_str);
    Token token;
    Error err = reader.read_token(token);
    if (err != OK) {
        return err;
    }
    err = reader.read_value(r_ret, token, 0);
    if (err == OK && reader.at < reader.end) {
        // Only whitespace may follow the value.
        err = reader.read_token(token);
        if (err != OK || token.type != TK_EOF) {
            r_err_str = "Expected 'EOF'";
            r_ret = Variant();
            return ERR_PARSE_ERROR;
        }
    }
    return err;
}
