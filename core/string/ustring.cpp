/*
 * Implements a copy-on-write text of wide code units and its 8-bit companion: building, comparing,
 * hashing, UTF-8 conversion, number parsing and printing, searching, slicing, paths, escapes and
 * template formatting. Both types keep a terminating zero inside their block, so size() is one
 * more than length(), and an emptied text has no block at all. A few primitives carry the rest:
 * find and substr serve the splitting, replacing and path functions, utf8() feeds the digests and
 * the percent coding, and num, num_uint64 and _padded feed sprintf. Plain 8-bit input is widened
 * as Latin-1; only parse_utf8 and its wrappers decode UTF-8.
 */
#include "core/string/ustring.h"

#include <cmath>
#include <cstdio>
#include <cwchar>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <mbedtls/md5.h>
#include <mbedtls/sha1.h>
#include <mbedtls/sha256.h>

#include "core/variant/array.h"
#include "core/string/print_string.h"
#include "core/string/ucaps.h"
#include "core/variant/variant.h"

// Sections of this file follow the header: CharString; storage, construction, comparison and
// hashing; encodings; numbers and digests; search, slicing and editing; paths, escapes, tests,
// trimming.

// Latin-1 widening: a byte is a code unit 0-255, never negative.
static _FORCE_INLINE_ CharType _widen(char p_c) {
    // The step through uint8_t matters where char is signed: byte 0xE9 would otherwise widen to
    // -23 instead of 233, and would no longer compare equal to U+00E9.
    return (CharType)(uint8_t)p_c;
}

// p_count bytes widened into another block: told apart so that the loop runs in vector registers
// (bytes may alias anything, which would otherwise forbid it). Blocks of a fixed 16 bytes are
// vectorised at every optimisation level; a loop of unknown length is not at -O2.
static _FORCE_INLINE_ void _widen_into(CharType *__restrict r_dst, const char *__restrict p_src, size_t p_count) {
    // Whole blocks first, then the remainder: for 37 bytes two blocks cover 0 to 31 and the second
    // loop copies 32 to 36. Both callers pass the text length plus one, so the terminator travels
    // with the text.
    size_t i = 0;
    for (; i + 16 <= p_count; i += 16) {
        for (size_t k = 0; k < 16; k++) {
            r_dst[i + k] = (CharType)(uint8_t)p_src[i + k];
        }
    }
    for (; i < p_count; i++) {
        r_dst[i] = (CharType)(uint8_t)p_src[i];
    }
}

// Bytes 0-127 of each byte of a word, and the probe that sets each byte's top bit unless it is 0.
static constexpr uint64_t _ASCII_HIGH_BITS = 0x8080808080808080ull;
// This probe only works on a word whose top bits are already known to be clear. 0x00 + 0x7F leaves
// the top bit at 0, 0x01 + 0x7F gives 0x80 and sets it, and the largest case, 0x7F + 0x7F = 0xFE,
// does not carry into the neighbouring byte.
static constexpr uint64_t _ASCII_ZERO_PROBE = 0x7F7F7F7F7F7F7F7Full;

// The two words are loaded with memcpy because p_bytes may have any alignment, and ORed so that
// one test covers all sixteen bytes. Zero bytes pass this test; parse_utf8, which uses it, has
// already ended the text before the first zero.
static _FORCE_INLINE_ bool _is_ascii_16(const uint8_t *p_bytes) {
    uint64_t a;
    uint64_t b;
    memcpy(&a, p_bytes, 8);
    memcpy(&b, p_bytes + 8, 8);
    return ((a | b) & _ASCII_HIGH_BITS) == 0;
}

// Sixteen ASCII bytes to code units, and back; fixed blocks vectorise.
static _FORCE_INLINE_ void _widen_16(CharType *__restrict r_dst, const uint8_t *__restrict p_src) {
    for (int k = 0; k < 16; k++) {
        r_dst[k] = (CharType)p_src[k];
    }
}

// The plain cast loses nothing only because the caller has tested the same sixteen units with
// _units_ascii_16 first.
static _FORCE_INLINE_ void _narrow_16(uint8_t *__restrict r_dst, const CharType *__restrict p_src) {
    for (int k = 0; k < 16; k++) {
        r_dst[k] = (uint8_t)p_src[k];
    }
}

// True when the 16 units are all 0-127 (a negative unit is not).
static _FORCE_INLINE_ bool _units_ascii_16(const CharType *p_src) {
    // ORing as unsigned keeps any bit that one of the units has set, so a single unit of 0x80 or
    // more lifts the result to at least 0x80. A negative unit has its top bit set and fails the
    // same comparison.
    uint32_t any = 0;
    for (int k = 0; k < 16; k++) {
        any |= (uint32_t)p_src[k];
    }
    return any < 0x80;
}

// -- CharString -----------------------------------------------------------------------------------

const char CharString::_null = 0;

// The empty case is answered by length alone; otherwise strcmp orders the bytes as unsigned
// values, so bytes from 0x80 up come after ASCII whatever the sign of char.
bool CharString::operator<(const CharString &p_right) const {
    if (length() == 0) {
        return p_right.length() != 0;
    }
    return strcmp(get_data(), p_right.get_data()) < 0;
}

// Unequal lengths settle it without looking at the bytes, and two empty texts are equal before
// memcmp is reached, so it is not called for texts that have no block.
bool CharString::operator==(const CharString &p_right) const {
    if (length() != p_right.length()) {
        return false;
    }
    return length() == 0 || memcmp(ptr(), p_right.ptr(), length()) == 0;
}

// Grows to length plus two, one place for the character and one for the terminator, which works
// the same from an empty text: its length is 0 and its size is 0, not 1. When the resize fails the
// text is returned as it was.
CharString &CharString::operator+=(char p_char) {
    const int lhs_len = length();
    if (resize(lhs_len + 2) != OK) {
        return *this;
    }
    char *dst = ptrw();
    dst[lhs_len] = p_char;
    dst[lhs_len + 1] = 0;
    return *this;
}

// A text without a block answers with a static empty literal, so callers can pass the result to C
// functions without a null check. The pointer belongs to this CharString and must not outlive it
// or a later change to it.
const char *CharString::get_data() const {
    if (size()) {
        return &operator[](0);
    }
    return "";
}

CharString &CharString::operator=(const char *p_cstr) {
    copy_from(p_cstr);
    return *this;
}

// Null and an empty C string both end as a text without a block. The limit of INT32_MAX - 1 leaves
// room for the terminator, so that len + 1 still fits the int that resize takes.
void CharString::copy_from(const char *p_cstr) {
    if (!p_cstr) {
        (void)resize(0); // emptying frees and never fails
        return;
    }
    size_t len = strlen(p_cstr);
    if (len == 0) {
        (void)resize(0); // emptying frees and never fails
        return;
    }
    ERR_FAIL_COND_MSG(len > (size_t)INT32_MAX - 1, "Text too long for a CharString.");
    if (resize((int)len + 1) != OK) {
        return;
    }
    memcpy(ptrw(), p_cstr, len + 1);
}

// -- String: storage, construction, comparison, hashing -------------------------------------------

const CharType String::_null = 0;

// Each byte becomes one code unit (Latin-1), so UTF-8 input passed here comes out as several units
// per character; parse_utf8 is the way in for such text. Null and an empty C string both clear
// this String.
void String::copy_from(const char *p_cstr) {
    if (!p_cstr) {
        clear();
        return;
    }
    const size_t len = strlen(p_cstr);
    if (len == 0) {
        clear();
        return;
    }
    ERR_FAIL_COND_MSG(len > (size_t)INT32_MAX - 1, "Text too long for a String.");
    if (resize((int)len + 1) != OK) {
        return; // out of memory: left as it was, already reported
    }
    CharType *dst = ptrw(); // a resize to the same size leaves a shared block shared
    if (dst) {
        _widen_into(dst, p_cstr, len + 1);
    }
}

void String::copy_from(const CharType *p_cstr, const int p_clip_to) {
    if (!p_cstr) {
        clear();
        return;
    }
    int len = 0;
    const CharType *ptr = p_cstr;
    // The count is tested before the unit is read, so a clipped source needs no terminator: with a
    // clip of 3 the fourth unit is not touched. A negative clip means the source is read up to its
    // zero.
    while ((p_clip_to < 0 || len < p_clip_to) && *(ptr++) != 0) {
        len++;
    }
    if (len == 0) {
        clear();
        return;
    }
    copy_from_unchecked(p_cstr, len);
}

// p_char != nullptr, p_length > 0, and p_char holds no 0 in its first p_length units.
void String::copy_from_unchecked(const CharType *p_char, const int p_length) {
    // The terminator is written here rather than copied, which is what lets substr pass a pointer
    // into the middle of a longer text.
    if (resize(p_length + 1) != OK) {
        return;
    }
    CharType *dst = ptrw();
    memcpy(dst, p_char, p_length * sizeof(CharType));
    dst[p_length] = 0;
}

// A zero unit stands for the terminator and cannot be a text of length one, so it clears the
// String instead. chr(0) is therefore empty.
void String::copy_from(const CharType &p_char) {
    if (p_char == 0) {
        clear();
        return;
    }
    if (resize(2) != OK) {
        return;
    }
    CharType *dst = ptrw();
    dst[0] = p_char;
    dst[1] = 0;
}

String::String(const char *p_str) {
    copy_from(p_str);
}

String::String(const CharType *p_str, int p_clip_to_len) {
    copy_from(p_str, p_clip_to_len);
}

// A null range leaves the new String empty. Otherwise at most len units are copied, fewer if a
// zero comes first.
String::String(const StrRange &p_range) {
    if (!p_range.c_str) {
        return;
    }
    copy_from(p_range.c_str, p_range.len);
}

void String::operator=(const char *p_str) {
    copy_from(p_str);
}

void String::operator=(const CharType *p_str) {
    copy_from(p_str);
}

String String::chr(CharType p_char) {
    String s;
    s.copy_from(p_char);
    return s;
}

// The copy shares this String's block until the append resizes it, so the left operand is not
// changed.
String String::operator+(const String &p_str) const {
    String res = *this;
    res += p_str;
    return res;
}

String &String::operator+=(const String &p_str) {
    if (empty()) {
        *this = p_str; // shares the other's storage
        return *this;
    }
    if (p_str.empty()) {
        return *this;
    }
    // Both sizes are taken before the resize: p_str may be this very String, whose size the resize
    // changes.
    const int lhs_len = length();
    const int rhs_size = p_str.size(); // with its terminator
    // rhs_size already includes the terminator, so lhs_len + rhs_size is the full new block size
    // and this one test covers it.
    ERR_FAIL_COND_V_MSG(rhs_size > INT32_MAX - lhs_len, *this, "Text too long for a String.");
    if (resize(lhs_len + rhs_size) != OK) {
        return *this;
    }
    // Read through the other's own block only now: a self-append reads the resized one. The resize
    // grew the block, so it is private: it is written without another copy-on-write check.
    const CharType *src = p_str.c_str();
    CharType *dst = _cowdata._ptr + lhs_len;
    // The copy starts on the old terminator and brings the new one: "ab" += "cd" writes three
    // units at index 2 of a five-unit block. On a self-append the ranges overlap at that
    // terminator: copying forward unit by unit would overwrite it with 'a' before it had been read
    // as the end. memmove handles the overlap, so this case must not reach the short loop.
    if (src == _cowdata._ptr || rhs_size > 16) {
        memmove(dst, src, rhs_size * sizeof(CharType));
    } else {
        for (int i = 0; i < rhs_size; i++) { // short chunks: cheaper than the library call
            dst[i] = src[i];
        }
    }
    return *this;
}

// The temporary String counts and copies the source first, and a null pointer becomes an empty
// text that appends nothing.
String &String::operator+=(const CharType *p_str) {
    *this += String(p_str);
    return *this;
}

// Two units are added to the length: the new character and the terminator, written over and after
// the old one. A failed resize leaves the text unchanged.
String &String::operator+=(CharType p_char) {
    const int lhs_len = length();
    if (resize(lhs_len + 2) != OK) {
        return *this;
    }
    CharType *dst = ptrw();
    dst[lhs_len] = p_char;
    dst[lhs_len + 1] = 0;
    return *this;
}

String &String::operator+=(const char *p_str) {
    if (!p_str || p_str[0] == 0) {
        return *this;
    }
    const size_t rhs_len = strlen(p_str);
    const int lhs_len = length();
    // Written as a subtraction on the right so that the test itself cannot overflow; the extra 1
    // is the terminator's place.
    ERR_FAIL_COND_V_MSG(rhs_len > (size_t)(INT32_MAX - 1 - lhs_len), *this, "Text too long for a String.");
    if (resize(lhs_len + (int)rhs_len + 1) != OK) {
        return *this;
    }
    _widen_into(_cowdata._ptr + lhs_len, p_str, rhs_len + 1); // private: the resize grew it
    return *this;
}

// Null counts as empty. Bytes are compared as Latin-1 units, so byte 0xE9 equals U+00E9, and the
// lengths are compared first so that the loop needs no check for either end.
bool String::operator==(const char *p_str) const {
    if (!p_str) {
        return length() == 0;
    }
    const size_t len = strlen(p_str);
    if (length() != (int)len) {
        return false;
    }
    if (empty()) {
        return true;
    }
    const CharType *l = c_str();
    for (size_t i = 0; i < len; i++) {
        if (l[i] != _widen(p_str[i])) {
            return false;
        }
    }
    return true;
}

// Null counts as empty here too. The other text is measured first, after which equal lengths allow
// one memcmp over both.
bool String::operator==(const CharType *p_str) const {
    if (!p_str) {
        return length() == 0;
    }
    int len = 0;
    while (p_str[len]) {
        len++;
    }
    if (length() != len) {
        return false;
    }
    return len == 0 || memcmp(c_str(), p_str, len * sizeof(CharType)) == 0;
}

// The range carries its own length and need not be terminated, so that length is trusted and
// exactly that many units are compared.
bool String::operator==(const StrRange &p_str_range) const {
    int len = p_str_range.len;
    if (length() != len) {
        return false;
    }
    if (empty()) {
        return true;
    }
    return memcmp(c_str(), p_str_range.c_str, len * sizeof(CharType)) == 0;
}

bool String::operator==(const String &p_str) const {
    const int len = length();
    if (len != p_str.length()) {
        return false;
    }
    // Copies of one text usually still share a block, and equal block pointers with equal lengths
    // prove equality without reading the units.
    if (len == 0 || _cowdata.ptr() == p_str._cowdata.ptr()) {
        return true;
    }
    return memcmp(c_str(), p_str.c_str(), len * sizeof(CharType)) == 0;
}

bool String::operator!=(const String &p_str) const {
    return !(*this == p_str);
}

bool String::operator!=(const char *p_str) const {
    return !(*this == p_str);
}

bool String::operator!=(const CharType *p_str) const {
    return !(*this == p_str);
}

// Orders by the numeric value of the code units, with no regard to language or letter case: "Z"
// (90) comes before "a" (97). A proper prefix is smaller than the longer text, and a null pointer
// behaves like an empty text, before which nothing sorts.
bool String::operator<(const CharType *p_str) const {
    if (empty()) {
        return p_str && p_str[0] != 0;
    }
    const CharType *this_str = c_str();
    if (!p_str) {
        return false;
    }
    while (true) {
        if (*p_str == 0 && *this_str == 0) {
            return false; // equal
        } else if (*this_str == 0) {
            return true; // this is a proper prefix
        } else if (*p_str == 0) {
            return false;
        } else if (*this_str < *p_str) {
            return true;
        } else if (*this_str > *p_str) {
            return false;
        }
        this_str++;
        p_str++;
    }
}

bool String::operator<(const char *p_str) const {
    return *this < String(p_str);
}

bool String::operator<(const String &p_str) const {
    return operator<(p_str.c_str());
}

bool String::operator<=(const String &p_str) const {
    return (*this < p_str) || (*this == p_str);
}

// Defined through operator<, as are >= and, together with ==, <=, so that the orderings cannot
// drift apart. A change to operator< changes them all.
bool String::operator>(const String &p_str) const {
    return p_str < *this;
}

bool String::operator>=(const String &p_str) const {
    return !(*this < p_str);
}

// Each step is hash * 33 + unit, modulo 2^32: "a" gives 5381 * 33 + 97 = 177670. The length form
// and the terminated form must keep the same start value and step, because the same text may be
// hashed through either one.
uint32_t String::hash(const CharType *p_cstr, int p_len) {
    uint32_t hashv = 5381;
    for (int i = 0; i < p_len; i++) {
        hashv = ((hashv << 5) + hashv) + (uint32_t)p_cstr[i]; /* hash * 33 + c */
    }
    return hashv;
}

uint32_t String::hash(const CharType *p_cstr) {
    uint32_t hashv = 5381;
    uint32_t c;
    while ((c = (uint32_t)*p_cstr++)) {
        hashv = ((hashv << 5) + hashv) + c;
    }
    return hashv;
}

// 8-bit forms widen as Latin-1, so a name made from bytes hashes like the String made from them.
uint32_t String::hash(const char *p_cstr, int p_len) {
    uint32_t hashv = 5381;
    for (int i = 0; i < p_len; i++) {
        hashv = ((hashv << 5) + hashv) + (uint32_t)(uint8_t)p_cstr[i];
    }
    return hashv;
}

// The cast to uint8_t does two jobs: it widens as Latin-1, as the length form does, and it makes
// the loop stop at the zero byte only.
uint32_t String::hash(const char *p_cstr) {
    uint32_t hashv = 5381;
    uint32_t c;
    while ((c = (uint8_t)*p_cstr++)) {
        hashv = ((hashv << 5) + hashv) + c;
    }
    return hashv;
}

uint32_t String::hash() const {
    return hash(c_str(), length());
}

// The same recurrence as the 32-bit hash but kept modulo 2^64. Units go through uint32_t first, so
// a negative unit is not sign-extended into the upper half.
uint64_t String::hash64() const {
    const CharType *chr = c_str();
    uint64_t hashv = 5381;
    uint64_t c;
    while ((c = (uint32_t)*chr++)) {
        hashv = ((hashv << 5) + hashv) + c;
    }
    return hashv;
}

// -- String: encodings ----------------------------------------------------------------------------

CharString String::ascii(bool p_allow_extended) const {
    (void)p_allow_extended;
    // Keeps the low byte of each unit, terminator included, whichever flag was passed. Units above
    // 255 lose information: U+0142 becomes 0x42, the letter 'B'. Use utf8() where the text may go
    // beyond Latin-1.
    if (!length()) {
        return CharString();
    }
    CharString cs;
    if (cs.resize(size()) != OK) {
        return CharString();
    }
    char *dst = cs.ptrw();
    const CharType *src = ptr();
    for (int i = 0; i < size(); i++) {
        dst[i] = (char)(uint8_t)(uint32_t)src[i];
    }
    return cs;
}

// The failure flag of parse_utf8 is dropped here. As the result starts empty and a rejected input
// leaves it alone, callers of this form see malformed UTF-8 as an empty String.
String String::utf8(const char *p_utf8, int p_len) {
    String ret;
    ret.parse_utf8(p_utf8, p_len);
    return ret;
}

String String::from_utf8(const char *p_utf8) {
    return utf8(p_utf8, -1);
}

// One line per rejected input; decoding failures are the caller's to turn into an error code.
#define UNICERROR(m_err) print_line("Unicode error: " m_err)

// Two passes. The first checks the lead bytes and counts; the second checks the continuation bytes
// and the values and decodes into a fresh String that replaces this one only when all is well, so a
// rejected input never leaves half a text or unwritten code units behind.
bool String::parse_utf8(const char *p_utf8, int p_len) {
    // True means failure in this function. Null input fails without a printed line and leaves the
    // current text in place, unlike an empty input, which clears it and succeeds.
    if (!p_utf8) {
        return true;
    }
    const uint8_t *src = (const uint8_t *)p_utf8;

    // Byte-order mark. A negative length counts as large here; the && stops at a zero byte.
    if ((uint32_t)p_len > 2 && src[0] == 0xEF && src[1] == 0xBB && src[2] == 0xBF) {
        // The mark is skipped, not decoded, so it does not appear as U+FEFF in the text. Only a
        // counted length is shortened; a negative one still means that the input ends at its zero
        // byte.
        src += 3;
        if (p_len >= 0) {
            p_len -= 3;
        }
    }
    if (p_len == 0) {
        clear();
        return false;
    }

    // A zero byte ends the text at any length; without a length it is the only end.
    const int64_t limit = p_len < 0 ? (int64_t)strlen((const char *)src) : p_len;
    int64_t cstr_size = 0; // code points
    int64_t str_size = 0;  // bytes
    int skip = 0;
    int64_t counted_by_byte_until = 0; // a block that held a longer sequence or a zero is not tried again
    // This pass follows lead bytes only. skip holds how many bytes of the current sequence are
    // still to come, and the fast paths run only while it is 0, since a block taken in the middle
    // of a sequence would miscount.
    while (str_size < limit) {
#if defined(__SSE2__)
        if (skip == 0 && str_size >= counted_by_byte_until && limit - str_size >= 16) {
            // Sixteen ASCII bytes, none of them zero, at once.
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + str_size));
            // The comparison turns a zero byte into 0xFF, so after the OR a byte has its top bit
            // set when it is non-ASCII or zero. movemask gathers those sixteen bits, and a mask of
            // 0 means sixteen plain characters.
            if (_mm_movemask_epi8(_mm_or_si128(bytes, _mm_cmpeq_epi8(bytes, _mm_setzero_si128()))) == 0) {
                str_size += 16;
                cstr_size += 16;
                continue;
            }
            counted_by_byte_until = str_size + 16;
        }
#endif
        if (skip == 0 && limit - str_size >= 8) {
            // Eight ASCII bytes, none of them zero, at once.
            uint64_t word;
            memcpy(&word, src + str_size, 8);
            // The same test on an ordinary word: no top bit set, then the probe must set every one
            // of them, which it does only when no byte is 0. This serves builds without SSE2 and
            // the stretches a failed sixteen-byte test left over.
            if ((word & _ASCII_HIGH_BITS) == 0 && ((word + _ASCII_ZERO_PROBE) & _ASCII_HIGH_BITS) == _ASCII_HIGH_BITS) {
                str_size += 8;
                cstr_size += 8;
                continue;
            }
        }
        const uint8_t c = src[str_size];
        if (c == 0) {
            break;
        }
        str_size++;
        if (skip) {
            skip--; // checked in the second pass
            continue;
        }
        // The lead byte alone tells the sequence length: 0xC3 announces one more byte, 0xE2 two
        // more. A continuation byte (0x80 to 0xBF) met here has no lead before it and ends in the
        // last branch, as do 0xFE and 0xFF. The five- and six-byte forms are still counted at this
        // point; the second pass refuses their values.
        if (c < 0x80) {
            skip = 0;
        } else if (c >= 0xC2 && c <= 0xDF) {
            skip = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            skip = 2;
        } else if (c >= 0xF0 && c <= 0xF7) {
            skip = 3;
        } else if (c >= 0xF8 && c <= 0xFB) {
            skip = 4;
        } else if (c >= 0xFC && c <= 0xFD) {
            skip = 5;
        } else if (c == 0xC0 || c == 0xC1) {
            UNICERROR("overlong rejected");
            return true;
        } else {
            UNICERROR("invalid skip");
            return true;
        }
        cstr_size++;
    }
    // The input ended, by length or by a zero byte, with a sequence still open, for example 0xE2
    // 0x82 without its third byte. Rejecting it here is what allows the second pass to read a
    // whole sequence without testing for the end.
    if (skip) {
        UNICERROR("no space left");
        return true;
    }
    if (cstr_size == 0) {
        clear();
        return false;
    }
    // The count is kept in 64 bits until it is known to fit; the 1 is the terminator's place.
    ERR_FAIL_COND_V_MSG(cstr_size > INT32_MAX - 1, true, "Text too long for a String.");

    String decoded;
    if (decoded.resize((int)cstr_size + 1) != OK) {
        return true; // out of memory, already reported
    }
    CharType *dst = decoded.ptrw();
    dst[cstr_size] = 0;

    // Smallest value of each sequence length; anything below is an overlong form.
    static const uint32_t min_value[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    const uint8_t *p = src;
    const uint8_t *end = src + str_size;
    const uint8_t *by_byte_until = src; // as in utf8(): a block with a longer sequence goes byte by byte
    while (p < end) {
        // str_size stops before any zero byte, so the wide copy can be taken as soon as sixteen
        // bytes remain and are ASCII. Afterwards both pointers have moved by sixteen, since each
        // byte made exactly one unit.
        if (p >= by_byte_until && end - p >= 16) {
            if (_is_ascii_16(p)) {
                _widen_16(dst, p);
                dst += 16;
                p += 16;
                continue;
            }
            by_byte_until = p + 16;
        }
        uint32_t c = *p;
        if (c < 0x80) {
            *dst++ = (CharType)c;
            p++;
            continue;
        }
        // The lead byte keeps only its payload bits and each following byte adds six. For E2 82
        // AC: 0xE2 gives 2, then 2 * 64 + 2 = 130, then 130 * 64 + 44 = 8364, which is U+20AC.
        int len;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            c &= 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            c &= 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            c &= 0x07;
        } else if ((c & 0xFC) == 0xF8) {
            len = 5;
            c &= 0x03;
        } else {
            len = 6;
            c &= 0x01;
        }
        // The first pass saw all len bytes before the end.
        for (int k = 1; k < len; k++) {
            if ((p[k] & 0xC0) != 0x80) {
                UNICERROR("invalid utf8");
                return true;
            }
            c = (c << 6) | (p[k] & 0x3F);
        }
        // A value that would have fitted a shorter sequence is refused, so each character has one
        // accepted spelling: E0 80 AF decodes to 0x2F, which is below the 0x800 that three bytes
        // start at.
        if (c < min_value[len]) {
            UNICERROR("invalid utf8 overlong");
            return true;
        }
        // Surrogates are not characters of their own in UTF-8, and nothing above U+10FFFF exists.
        // Properly formed five- and six-byte sequences start at 0x200000, so they end here as
        // well.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            UNICERROR("invalid utf8");
            return true;
        }
        *dst++ = (CharType)c;
        p += len;
    }
    *this = decoded;
    return false;
}

#undef UNICERROR

// Bytes of the UTF-8 form of a code unit that is not a surrogate; 0 for a negative one.
static _FORCE_INLINE_ int _utf8_len(int32_t p_c) {
    // The limits are 7, 11, 16, 21, 26 and 31 payload bits. They have to match the branches of the
    // writing pass in utf8(): the block is sized from this count, and a unit written longer than
    // counted would run past its end.
    if (p_c < 0) {
        return 0;
    } else if (p_c <= 0x7F) {
        return 1;
    } else if (p_c <= 0x7FF) {
        return 2;
    } else if (p_c <= 0xFFFF) {
        return 3;
    } else if (p_c <= 0x1FFFFF) {
        return 4;
    } else if (p_c <= 0x3FFFFFF) {
        return 5;
    }
    return 6;
}

static _FORCE_INLINE_ bool _is_high_surrogate(int32_t p_c) {
    return p_c >= 0xD800 && p_c <= 0xDBFF;
}

static _FORCE_INLINE_ bool _is_low_surrogate(int32_t p_c) {
    return p_c >= 0xDC00 && p_c <= 0xDFFF;
}

CharString String::utf8() const {
    const int l = length();
    // An empty text gives a CharString without a block. Otherwise one pass measures and a second
    // writes, and both must take the same decision for each unit, surrogates and dropped units
    // included.
    if (!l) {
        return CharString();
    }
    const CharType *d = ptr();
    int64_t fl = 0;
    // Blocks of 16 ASCII units at once; a block that holds another unit goes one by one, without
    // testing the blocks that overlap it again.
    int by_unit_until = 0;
    for (int i = 0; i < l; i++) {
        if (i >= by_unit_until && i + 16 <= l) {
            if (_units_ascii_16(d + i)) {
                fl += 16;
                // Fifteen, because the loop's own increment supplies the sixteenth step.
                i += 15;
                continue;
            }
            by_unit_until = i + 16;
        }
        const int32_t c = d[i];
        if ((uint32_t)c < 0x80) {
            fl += 1;
        } else if ((c & ~0x7FF) != 0xD800) {
            // Clearing the low eleven bits maps exactly 0xD800 to 0xDFFF onto 0xD800, so one
            // comparison separates ordinary units from both kinds of surrogate. A negative unit
            // counts as 0 bytes and is left out of the output.
            fl += _utf8_len(c);
        } else if (_is_high_surrogate(c) && i + 1 < l && _is_low_surrogate(d[i + 1])) {
            // A valid pair is one character beyond U+FFFF and takes four bytes; the second unit is
            // consumed with it, so that it is not counted again as unpaired.
            fl += 4;
            i++;
        } else {
            fl += 1; // an unpaired surrogate is written as a space
        }
    }
    if (fl == 0) {
        return CharString();
    }
    ERR_FAIL_COND_V_MSG(fl > INT32_MAX - 1, CharString(), "Text too long for a CharString.");
    CharString utf8s;
    if (utf8s.resize((int)fl + 1) != OK) {
        return CharString();
    }

    uint8_t *cdst = (uint8_t *)utf8s.ptrw();
    by_unit_until = 0;
    for (int i = 0; i < l; i++) {
        if (i >= by_unit_until && i + 16 <= l) {
            if (_units_ascii_16(d + i)) {
                _narrow_16(cdst, d + i);
                cdst += 16;
                i += 15;
                continue;
            }
            by_unit_until = i + 16;
        }
        uint32_t c = (uint32_t)d[i];
        if (c < 0x80) {
            *cdst++ = (uint8_t)c;
            continue;
        }
        if ((c & ~0x7FFu) == 0xD800) {
            if (!(_is_high_surrogate(c) && i + 1 < l && _is_low_surrogate(d[i + 1]))) {
                *cdst++ = 0x20;
                continue;
            }
            // Joins the two halves, ten bits each: 0xD83D 0xDE00 gives 0x10000 + 0x3D * 1024 +
            // 0x200 = 0x1F600. The second unit is then skipped, as in the counting pass.
            c = 0x10000 + ((c - 0xD800) << 10) + ((uint32_t)d[i + 1] - 0xDC00);
            i++;
        }
        // The branches write the lead byte and the middle bytes; the final six bits are common to
        // all of them and are written once after the chain. For 0xE9 the lead is 0xC0 | 3 = 0xC3
        // and the shared last byte is 0x80 | 0x29 = 0xA9. A negative unit has to skip that shared
        // byte too.
        if (c <= 0x7FF) {
            *cdst++ = (uint8_t)(0xC0 | (c >> 6));
        } else if (c <= 0xFFFF) {
            *cdst++ = (uint8_t)(0xE0 | (c >> 12));
            *cdst++ = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
        } else if (c <= 0x1FFFFF) {
            *cdst++ = (uint8_t)(0xF0 | (c >> 18));
            *cdst++ = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
            *cdst++ = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
        } else if (c <= 0x3FFFFFF) {
            *cdst++ = (uint8_t)(0xF8 | (c >> 24));
            *cdst++ = (uint8_t)(0x80 | ((c >> 18) & 0x3F));
            *cdst++ = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
            *cdst++ = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
        } else if (c <= 0x7FFFFFFF) {
            *cdst++ = (uint8_t)(0xFC | (c >> 30));
            *cdst++ = (uint8_t)(0x80 | ((c >> 24) & 0x3F));
            *cdst++ = (uint8_t)(0x80 | ((c >> 18) & 0x3F));
            *cdst++ = (uint8_t)(0x80 | ((c >> 12) & 0x3F));
            *cdst++ = (uint8_t)(0x80 | ((c >> 6) & 0x3F));
        } else {
            continue; // negative: dropped
        }
        *cdst++ = (uint8_t)(0x80 | (c & 0x3F));
    }
    *cdst = 0;
    return utf8s;
}

// -- Case mapping and case-insensitive ordering

CharType String::to_upper_char(CharType p_char) {
    return _find_upper(p_char);
}

CharType String::to_lower_char(CharType p_char) {
    return _find_lower(p_char);
}

// Maps unit by unit, so the length does not change. The copy shares this String's block until the
// first unit that differs, and a text that is already in upper case comes back without a new
// allocation.
String String::to_upper() const {
    String upper = *this;
    const CharType *src = ptr(); // stays valid: this String keeps its block
    CharType *w = nullptr;       // made writable at the first change only
    for (int i = 0; i < size(); i++) {
        const CharType t = _find_upper(src[i]);
        if (t != src[i]) {
            if (!w) {
                w = upper.ptrw();
            }
            w[i] = t;
        }
    }
    return upper;
}

// Same scheme as to_upper: reads from this String's block and detaches the copy at its first
// difference. Reading from the copy's old pointer after ptrw() would not be equivalent, since the
// copy may have moved to a block of its own.
String String::to_lower() const {
    String lower = *this;
    const CharType *src = ptr(); // stays valid: this String keeps its block
    CharType *w = nullptr;
    for (int i = 0; i < size(); i++) {
        const CharType t = _find_lower(src[i]);
        if (t != src[i]) {
            if (!w) {
                w = lower.ptrw();
            }
            w[i] = t;
        }
    }
    return lower;
}

// Returns -1, 0 or 1. Units are compared after mapping to upper case, and when one text ends first
// it is the smaller, so an empty text sorts before a non-empty one.
signed char String::nocasecmp_to(const String &p_str) const {
    if (empty() && p_str.empty()) {
        return 0;
    }
    if (empty()) {
        return -1;
    }
    if (p_str.empty()) {
        return 1;
    }
    const CharType *that_str = p_str.c_str();
    const CharType *this_str = c_str();
    while (true) {
        if (*that_str == 0) {
            return *this_str == 0 ? 0 : 1;
        } else if (*this_str == 0) {
            return -1;
        }
        const CharType a = _find_upper(*this_str);
        const CharType b = _find_upper(*that_str);
        if (a < b) {
            return -1;
        } else if (a > b) {
            return 1;
        }
        this_str++;
        that_str++;
    }
}

static _FORCE_INLINE_ bool _is_ascii_digit(CharType p_c) {
    return p_c >= '0' && p_c <= '9';
}

// Orders the way people number things: "file9" comes before "file10", because a run of digits is
// compared as a number and not unit by unit. Other characters are compared after mapping to upper
// case.
signed char String::naturalnocasecmp_to(const String &p_str) const {
    const CharType *this_str = c_str();
    const CharType *that_str = p_str.c_str();

    // Names starting with dots come first, one dot from each side per round.
    while (*this_str == '.') {
        if (*that_str != '.') {
            return -1;
        }
        this_str++;
        that_str++;
        if (!*that_str) {
            return 1;
        } else if (!*this_str) {
            return -1;
        }
    }
    if (*that_str == '.') {
        return 1;
    }

    while (*this_str) {
        if (!*that_str) {
            return 1;
        } else if (_is_ascii_digit(*this_str)) {
            if (!_is_ascii_digit(*that_str)) {
                return -1;
            }
            // Digit runs compare by value: length without leading zeros first, then digit by digit.
            const CharType *this_substr = this_str;
            const CharType *that_substr = that_str;
            while (_is_ascii_digit(*this_str)) {
                this_str++;
            }
            while (_is_ascii_digit(*that_str)) {
                that_str++;
            }
            while (this_substr < this_str && *this_substr == '0') {
                this_substr++;
            }
            while (that_substr < that_str && *that_substr == '0') {
                that_substr++;
            }
            // No integer is built, so a run of any length compares without overflow: after the
            // leading zeros a longer run is the larger number ("10" against "9" is 2 digits
            // against 1), and runs of equal length are decided by the first differing digit. "007"
            // and "7" count as equal, and the comparison goes on behind both runs.
            const ptrdiff_t this_len = this_str - this_substr;
            const ptrdiff_t that_len = that_str - that_substr;
            if (this_len < that_len) {
                return -1;
            } else if (this_len > that_len) {
                return 1;
            }
            for (; this_substr < this_str; this_substr++, that_substr++) {
                if (*this_substr < *that_substr) {
                    return -1;
                } else if (*this_substr > *that_substr) {
                    return 1;
                }
            }
        } else if (_is_ascii_digit(*that_str)) {
            // Reached when only the other text has a digit here. Together with the opposite branch
            // above it puts digits before every other character.
            return 1;
        } else {
            const CharType a = _find_upper(*this_str);
            const CharType b = _find_upper(*that_str);
            if (a < b) {
                return -1;
            } else if (a > b) {
                return 1;
            }
            this_str++;
            that_str++;
        }
    }
    // This text is used up; if the other goes on it is the longer one and sorts after.
    return *that_str ? -1 : 0;
}

// (end of encodings)

// -- String: numbers and digests ------------------------------------------------------------------

// Integer parsers build the magnitude before applying the sign: a positive value may reach the
// type's maximum, a negative one one more; the digit that would pass that is reported and the limit
// returned.

int String::to_int() const {
    // Reads up to the first '.', so a fraction is cut, not rounded: "3.9" gives 3. Characters that
    // are neither digits nor a leading minus are passed over, so "1,000" gives 1000, and a text
    // without digits gives 0.
    if (length() == 0) {
        return 0;
    }
    const int dot = find(".");
    const int to = dot >= 0 ? dot : length();
    const CharType *s = ptr();
    int64_t integer = 0;
    int sign = 1;
    for (int i = 0; i < to; i++) {
        const CharType c = s[i];
        if (c >= '0' && c <= '9') {
            // Tested before the digit is added: INT32_MAX / 10 is 214748364, so from there a
            // positive number may still take a digit up to 7 and a negative one up to 8.
            // "2147483648" is reported, while "-2147483648" is accepted. The 64-bit accumulator
            // holds that magnitude until the sign is applied.
            const bool overflow = integer > INT32_MAX / 10 ||
                                  (integer == INT32_MAX / 10 && ((sign == 1 && c > '7') || (sign == -1 && c > '8')));
            // The returned expression is part of the report text: keep it spelled as reported.
            // clang-format off
            ERR_FAIL_COND_V_MSG(overflow, sign == 1 ? (2147483647) : (-2147483647-1),
                                "Cannot represent " + *this + " as a 32-bit signed integer, since the value is " +
                                    (sign == 1 ? "too large." : "too small."));
            // clang-format on
            integer = integer * 10 + (c - '0');
        } else if (integer == 0 && c == '-') {
            sign = -sign;
        }
    }
    return (int)(integer * sign);
}

int64_t String::to_int64() const {
    // The same reading rules as to_int, with the magnitude in an unsigned 64-bit value because
    // 2^63, the magnitude of the lowest result, does not fit a signed one.
    if (length() == 0) {
        return 0;
    }
    const int dot = find(".");
    const int to = dot >= 0 ? dot : length();
    const CharType *s = ptr();
    uint64_t integer = 0;
    int sign = 1;
    for (int i = 0; i < to; i++) {
        const CharType c = s[i];
        if (c >= '0' && c <= '9') {
            // The last digit may be 7 for a positive and 8 for a negative number, as in the 32-bit
            // case, because 2^63 - 1 ends in 7 as well.
            const bool overflow =
                integer > (uint64_t)(INT64_MAX / 10) ||
                (integer == (uint64_t)(INT64_MAX / 10) && ((sign == 1 && c > '7') || (sign == -1 && c > '8')));
            // The returned expression is part of the report text: keep it spelled as reported.
            // clang-format off
            ERR_FAIL_COND_V_MSG(overflow, sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1),
                                "Cannot represent " + *this + " as a 64-bit signed integer, since the value is " +
                                    (sign == 1 ? "too large." : "too small."));
            // clang-format on
            integer = integer * 10 + (uint64_t)(c - '0');
        } else if (integer == 0 && c == '-') {
            sign = -sign;
        }
    }
    // Two's complement negation of the magnitude, so 2^63 gives the minimum.
    return sign == 1 ? (int64_t)integer : (int64_t)(0 - integer);
}

// Latin-1 String of the first p_len bytes (or up to a zero byte), for messages.
static String _bytes_text(const char *p_str, int p_len) {
    // Stops at p_len or at a zero byte, so that a message about a counted buffer does not read
    // beyond it.
    String text;
    for (int i = 0; i < p_len && p_str[i]; i++) {
        text += _widen(p_str[i]);
    }
    return text;
}

// With a negative length the text ends at its zero byte or at a '.', whichever comes first. Unlike
// the member form, this one stops at the first foreign character, blanks excepted: "12ab3" gives
// 12, while "1 2" gives 12 because blanks are passed over wherever they stand.
int String::to_int(const char *p_str, int p_len) {
    ERR_FAIL_NULL_V(p_str, 0);
    int to = 0;
    if (p_len >= 0) {
        to = p_len;
    } else {
        while (p_str[to] != 0 && p_str[to] != '.') {
            to++;
        }
    }
    int64_t integer = 0;
    int sign = 1;
    for (int i = 0; i < to; i++) {
        const char c = p_str[i];
        if (c >= '0' && c <= '9') {
            const bool overflow = integer > INT32_MAX / 10 ||
                                  (integer == INT32_MAX / 10 && ((sign == 1 && c > '7') || (sign == -1 && c > '8')));
            // The returned expression is part of the report text: keep it spelled as reported.
            // clang-format off
            ERR_FAIL_COND_V_MSG(overflow, sign == 1 ? (2147483647) : (-2147483647-1),
                                "Cannot represent " + _bytes_text(p_str, to) +
                                    " as a 32-bit signed integer, since the value is " +
                                    (sign == 1 ? "too large." : "too small."));
            // clang-format on
            integer = integer * 10 + (c - '0');
        } else if (c == '-' && integer == 0) {
            sign = -sign;
        } else if (c != ' ') {
            break;
        }
    }
    return (int)(integer * sign);
}

// Skips whatever comes before the first digit or sign, then reads digits until something else
// appears: "abc12x3" gives 12. split_ints relies on the length being respected, since its parts
// lie inside a longer text and have no terminator of their own.
int64_t String::to_int(const CharType *p_str, int p_len) {
    ERR_FAIL_NULL_V(p_str, 0);
    if (p_len == 0 || !p_str[0]) {
        return 0;
    }
    uint64_t integer = 0;
    int sign = 1;
    bool reading = false; // inside the number
    for (int i = 0; p_len < 0 || i < p_len; i++) {
        const CharType c = p_str[i];
        if (c == 0) {
            break;
        }
        const bool digit = c >= '0' && c <= '9';
        if (!reading) {
            if (digit) {
                reading = true;
            } else {
                if (c == '-') {
                    sign = -1;
                    // A sign starts the number, so the next unit must be a digit; "- 5" therefore
                    // ends at the blank and gives 0.
                    reading = true;
                } else if (c == '+') {
                    sign = 1;
                    reading = true;
                }
                continue;
            }
        }
        if (!digit) {
            break;
        }
        // Same limits as in to_int64, tested before the digit goes in, so that the unsigned
        // magnitude does not exceed 2^63.
        const bool overflow =
            integer > (uint64_t)(INT64_MAX / 10) ||
            (integer == (uint64_t)(INT64_MAX / 10) && ((sign == 1 && c > '7') || (sign == -1 && c > '8')));
        if (overflow) {
            // The returned expression is part of the report text: keep it spelled as reported.
            // clang-format off
            ERR_FAIL_V_MSG(sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1),
                           "Cannot represent " + String(p_str, p_len) +
                               " as a 64-bit signed integer, since the value is " +
                               (sign == 1 ? "too large." : "too small."));
            // clang-format on
        }
        integer = integer * 10 + (uint64_t)(c - '0');
    }
    return sign == 1 ? (int64_t)integer : (int64_t)(0 - integer);
}

// With p_with_prefix the text must have at least three units and carry "0x" after an optional
// minus; without it the digits start at once. Any other character makes the whole result 0 with a
// report, so 0 alone does not tell a valid zero from a bad text.
int String::hex_to_int(bool p_with_prefix) const {
    const int len = length();
    ERR_FAIL_COND_V_MSG(p_with_prefix ? len < 3 : len == 0, 0,
                        String("Invalid hexadecimal notation length in string ") +
                            (p_with_prefix ? "with" : "without") + " prefix \"" + *this + "\".");
    const CharType *s = ptr();
    const int sign = s[0] == '-' ? -1 : 1;
    if (sign < 0) {
        s++;
    }
    if (p_with_prefix) {
        // The second prefix character is folded to lower case by hand, so both "0x" and "0X" are
        // accepted.
        ERR_FAIL_COND_V_MSG(s[0] != '0' || (((s[1]) >= 'A' && (s[1]) <= 'Z') ? ((s[1]) + ('a' - 'A')) : (s[1])) != 'x',
                            0, "Invalid hexadecimal notation prefix in string \"" + *this + "\".");
        s += 2;
    }
    int64_t hex = 0;
    // The loop can run to the terminator because length() was not 0, which means there is a block.
    // "-1F" goes 1, then 1 * 16 + 15 = 31, and returns -31.
    while (*s) {
        const CharType c = *s;
        int n;
        if (c >= '0' && c <= '9') {
            n = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            n = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            n = c - 'A' + 10;
        } else {
            ERR_FAIL_V_MSG(0, "Invalid hexadecimal notation character \"" + chr(c) + "\" in string \"" + *this + "\".");
        }
        // 2^27 followed by a 0 is exactly the lowest value.
        const bool overflow = hex > INT32_MAX / 16 && !(sign == -1 && hex == INT32_MAX / 16 + 1 && n == 0);
        // The returned expression is part of the report text: keep it spelled as reported.
        // clang-format off
        ERR_FAIL_COND_V_MSG(overflow, sign == 1 ? (2147483647) : (-2147483647-1),
                            "Cannot represent " + *this + " as a 32-bit signed integer, since the value is " +
                                (sign == 1 ? "too large." : "too small."));
        // clang-format on
        hex = hex * 16 + n;
        s++;
    }
    return (int)(hex * sign);
}

// The 64-bit form of hex_to_int, with the same rules for prefix, sign and bad characters. The
// magnitude is unsigned so that 2^63 can be held before it is negated.
int64_t String::hex_to_int64(bool p_with_prefix) const {
    const int len = length();
    ERR_FAIL_COND_V_MSG(p_with_prefix ? len < 3 : len == 0, 0,
                        String("Invalid hexadecimal notation length in string ") +
                            (p_with_prefix ? "with" : "without") + " prefix \"" + *this + "\".");
    const CharType *s = ptr();
    const int sign = s[0] == '-' ? -1 : 1;
    if (sign < 0) {
        s++;
    }
    if (p_with_prefix) {
        ERR_FAIL_COND_V_MSG(s[0] != '0' || (((s[1]) >= 'A' && (s[1]) <= 'Z') ? ((s[1]) + ('a' - 'A')) : (s[1])) != 'x',
                            0, "Invalid hexadecimal notation prefix in string \"" + *this + "\".");
        s += 2;
    }
    uint64_t hex = 0;
    while (*s) {
        const CharType c = *s;
        int n;
        if (c >= '0' && c <= '9') {
            n = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            n = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            n = c - 'A' + 10;
        } else {
            ERR_FAIL_V_MSG(0, "Invalid hexadecimal notation character \"" + chr(c) + "\" in string \"" + *this + "\".");
        }
        // The limit is 2^59 - 1: multiplied by 16, plus a digit of at most 15, it reaches exactly
        // 2^63 - 1. The one exception is a magnitude of 2^59 followed by a final 0 in a negative
        // number, which is the lowest value.
        const uint64_t limit = (uint64_t)(INT64_MAX / 16);
        const bool overflow = hex > limit && !(sign == -1 && hex == limit + 1 && n == 0);
        // The returned expression is part of the report text: keep it spelled as reported.
        // clang-format off
        ERR_FAIL_COND_V_MSG(overflow, sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1),
                            "Cannot represent " + *this + " as a 64-bit signed integer, since the value is " +
                                (sign == 1 ? "too large." : "too small."));
        // clang-format on
        hex = hex * 16 + (uint64_t)n;
        s++;
    }
    return sign == 1 ? (int64_t)hex : (int64_t)(0 - hex);
}

// Reads base 2 with the same layout as the hexadecimal forms: optional minus, then "0b" or "0B"
// when a prefix is asked for, then only 0 and 1. "-0b101" gives -5.
int64_t String::bin_to_int64(bool p_with_prefix) const {
    const int len = length();
    ERR_FAIL_COND_V_MSG(p_with_prefix ? len < 3 : len == 0, 0,
                        String("Invalid binary notation length in string ") + (p_with_prefix ? "with" : "without") +
                            " prefix \"" + *this + "\".");
    const CharType *s = ptr();
    const int sign = s[0] == '-' ? -1 : 1;
    if (sign < 0) {
        s++;
    }
    if (p_with_prefix) {
        ERR_FAIL_COND_V_MSG(s[0] != '0' || (((s[1]) >= 'A' && (s[1]) <= 'Z') ? ((s[1]) + ('a' - 'A')) : (s[1])) != 'b',
                            0, "Invalid binary notation prefix in string \"" + *this + "\".");
        s += 2;
    }
    uint64_t binary = 0;
    while (*s) {
        const CharType c = *s;
        int n;
        if (c == '0' || c == '1') {
            n = c - '0';
        } else {
            ERR_FAIL_V_MSG(0, "Invalid binary notation character \"" + chr(c) + "\" in string \"" + *this + "\".");
        }
        // The limit is 2^62 - 1, since doubling it and adding 1 gives the largest value. 2^62
        // itself may be doubled only for a negative number and only with a 0 digit, which yields
        // the minimum.
        const uint64_t limit = (uint64_t)(INT64_MAX / 2);
        const bool overflow = binary > limit && !(sign == -1 && binary == limit + 1 && n == 0);
        // The returned expression is part of the report text: keep it spelled as reported.
        // clang-format off
        ERR_FAIL_COND_V_MSG(overflow, sign == 1 ? (9223372036854775807L) : (-9223372036854775807L-1),
                            "Cannot represent " + *this + " as a 64-bit signed integer, since the value is " +
                                (sign == 1 ? "too large." : "too small."));
        // clang-format on
        binary = binary * 2 + (uint64_t)n;
        s++;
    }
    return sign == 1 ? (int64_t)binary : (int64_t)(0 - binary);
}

// Parsing stops at the first character that does not belong to a number, so trailing text is
// ignored and a text that does not start with a number gives 0.
double String::to_double() const {
    if (empty()) {
        return 0;
    }
    return built_in_strtod(c_str());
}

float String::to_float() const {
    return (float)to_double();
}

// Prints in fixed notation and then strips trailing zeros, and the point too if nothing is left
// behind it: 2.50 becomes "2.5" and 3.0 becomes "3". A negative p_decimals uses printf's default
// of six places; larger requests are held to 16.
String String::num(double p_num, int p_decimals) {
    if (std::isnan(p_num)) {
        return "nan";
    }
    // Seven characters is the exact need of the longest format, "%.16lf" with its terminator, so
    // the cap of 16 on the decimals also protects this array.
    char fmt[7];
    fmt[0] = '%';
    fmt[1] = '.';
    if (p_decimals < 0) {
        fmt[1] = 'l';
        fmt[2] = 'f';
        fmt[3] = 0;
    } else {
        if (p_decimals > 16) {
            p_decimals = 16;
        }
        int i = 2;
        if (p_decimals >= 10) {
            fmt[i++] = (char)('0' + p_decimals / 10);
        }
        fmt[i++] = (char)('0' + p_decimals % 10);
        fmt[i++] = 'l';
        fmt[i++] = 'f';
        fmt[i] = 0;
    }
    // The largest double takes 309 digits before the point; room for all of them and 16 decimals.
    char buf[512];
    snprintf(buf, sizeof(buf), fmt, p_num);
    buf[sizeof(buf) - 1] = 0;

    // Stripping is allowed only behind a decimal point. Without this test "100" would lose its
    // zeros and become "1". An infinity prints without a point and is left alone.
    if (strchr(buf, '.')) {
        size_t len = strlen(buf);
        while (len > 0 && buf[len - 1] == '0') {
            len--;
        }
        if (len > 0 && buf[len - 1] == '.') {
            len--;
        }
        buf[len] = 0;
    }
    return buf;
}

// printf's general format chooses between fixed and exponent notation and keeps six significant
// digits, so the result is for display and not for a round trip.
String String::num_scientific(double p_num) {
    if (std::isnan(p_num)) {
        return "nan";
    }
    char buf[256];
    snprintf(buf, sizeof(buf), "%lg", p_num);
    buf[sizeof(buf) - 1] = 0;
    return buf;
}

// Prints a number so that it still reads as a real: unlike num, a whole value keeps ".0". A given
// p_decimals goes straight to printf and keeps its trailing zeros; a negative one selects the
// shorter form worked out below, with at most six decimals.
String String::num_real(double p_num, int p_decimals) {
    if (std::isnan(p_num)) {
        return "nan";
    }
    if (p_decimals >= 0) {
        char buf[512];
        snprintf(buf, sizeof(buf), "%.*lf", p_decimals > 16 ? 16 : p_decimals, p_num);
        buf[sizeof(buf) - 1] = 0;
        return buf;
    }
    const bool neg = p_num < 0; // -0.0 is not negative
    const double x = neg ? -p_num : p_num;
    if (std::isinf(x)) {
        return neg ? "-inf" : "inf";
    }
    String sign = neg ? "-" : "";
    // Handled apart because the cast to int64_t below would be undefined for large values. printf
    // writes such a whole number in full, and only ".0" has to be added.
    if (x >= 9007199254740992.0) { // 2^53: every such double is a whole number
        char buf[512];
        snprintf(buf, sizeof(buf), "%.0lf", x);
        buf[sizeof(buf) - 1] = 0;
        return sign + buf + ".0";
    }
    // From here x is finite, not negative and below 2^53, so the whole part fits and converts back
    // without loss. The array holds a point, up to six digits and the terminator, and starts out
    // as ".0" for whole numbers.
    int64_t n = (int64_t)x;
    CharType dec[8] = {'.', '0', 0};
    if ((double)n != x) {
        // Up to six decimals, fewer when the rest is below 10^-6, rounded up by the next digit when
        // it is above 5.
        double d = (x - (double)n) * 10;
        // value collects the decimals as one integer and max is the largest value with as many
        // digits. For 0.25, d is 2.5 and value 2; one round makes d 25 and value 25 with digits 2,
        // and no rest is left, so ".25" is printed.
        int64_t value = (int64_t)d % 10;
        int64_t max = 9;
        int digits = 1;
        while (d - (double)(int64_t)d >= 1e-6 && digits < 6) {
            d *= 10;
            value = value * 10 + (int64_t)d % 10;
            max = max * 10 + 9;
            digits++;
        }
        const int64_t last = (int64_t)(d * 10) % 10;
        if (last > 5) {
            // When all the decimals are 9, rounding up carries into the whole part: 0.9999999 has
            // 999999 collected with another 9 behind it, so the decimals become 0 and n goes from
            // 0 to 1, printed as "1.000000".
            if (value == max) {
                value = 0;
                n++;
            } else {
                value++;
            }
        }
        // Filled from the last place backwards, so that leading zeros among the decimals are
        // written too: value 5 with two digits gives ".05".
        for (int k = digits; k >= 1; k--) {
            dec[k] = (CharType)('0' + value % 10);
            value /= 10;
        }
        dec[digits + 1] = 0;
    }
    return sign + itos(n) + String(dec);
}

// Accepts bases 2 to 36, the digits 0-9 and the letters of the alphabet; another base is reported
// and gives an empty String. capitalize_hex affects the letters of every base above 10, not only
// 16.
String String::num_int64(int64_t p_num, int base, bool capitalize_hex) {
    ERR_FAIL_COND_V(base < 2 || base > 36, String());
    bool sign = p_num < 0;
    // Work on the magnitude as unsigned so the lowest value does not overflow.
    uint64_t n = sign ? (uint64_t)0 - (uint64_t)p_num : (uint64_t)p_num;
    // The longest output is base 2: 64 digits, a minus and the terminator, 66 units. The digits
    // come out lowest first, so the buffer is filled from its end and the text starts at pos.
    CharType buf[72];
    int pos = 71;
    buf[pos] = 0;
    // The body runs at least once, so that 0 prints as "0" and not as an empty text.
    do {
        uint64_t mod = n % base;
        buf[--pos] = mod >= 10 ? (capitalize_hex ? 'A' : 'a') + (CharType)(mod - 10) : '0' + (CharType)mod;
        n /= base;
    } while (n);
    if (sign) {
        buf[--pos] = '-';
    }
    return String(&buf[pos]);
}

// Copies a digest from the stack into a Vector the caller can keep. If the resize fails the Vector
// is returned as it stands, without the digest.
static Vector<uint8_t> _digest_vector(const uint8_t *p_digest, int p_len) {
    Vector<uint8_t> ret;
    if (ret.resize(p_len) != OK) {
        return ret;
    }
    memcpy(ret.ptrw(), p_digest, p_len);
    return ret;
}

// The digest helpers of the TLS library fail only on bad arguments, which these never are.
static void _md5(const CharString &p_bytes, uint8_t r_digest[16]) {
    mbedtls_md5_ret((const unsigned char *)p_bytes.get_data(), (size_t)p_bytes.length(), r_digest);
}

static void _sha1(const CharString &p_bytes, uint8_t r_digest[20]) {
    mbedtls_sha1_ret((const unsigned char *)p_bytes.get_data(), (size_t)p_bytes.length(), r_digest);
}

// The last argument of the library call chooses between SHA-256 (0) and SHA-224 (1); the 32-byte
// array matches the 0.
static void _sha256(const CharString &p_bytes, uint8_t r_digest[32]) {
    mbedtls_sha256_ret((const unsigned char *)p_bytes.get_data(), (size_t)p_bytes.length(), r_digest, 0);
}

// The digests here are taken over the UTF-8 bytes without the terminator, so they agree with those
// other tools compute for the same UTF-8 text. An empty text passes a valid pointer and length 0
// and still gets a digest. The text forms are lower-case hexadecimal, two characters per byte.
String String::md5_text() const {
    uint8_t digest[16];
    _md5(utf8(), digest);
    return hex_encode_buffer(digest, 16);
}

String String::sha1_text() const {
    uint8_t digest[20];
    _sha1(utf8(), digest);
    return hex_encode_buffer(digest, 20);
}

String String::sha256_text() const {
    uint8_t digest[32];
    _sha256(utf8(), digest);
    return hex_encode_buffer(digest, 32);
}

// The buffer forms return the raw bytes of the same digests, 16 for MD5, 20 for SHA-1 and 32 for
// SHA-256.
Vector<uint8_t> String::md5_buffer() const {
    uint8_t digest[16];
    _md5(utf8(), digest);
    return _digest_vector(digest, 16);
}

Vector<uint8_t> String::sha1_buffer() const {
    uint8_t digest[20];
    _sha1(utf8(), digest);
    return _digest_vector(digest, 20);
}

Vector<uint8_t> String::sha256_buffer() const {
    uint8_t digest[32];
    _sha256(utf8(), digest);
    return _digest_vector(digest, 32);
}

// (end of numbers and digests)

// -- String: search, slicing and editing ----------------------------------------------------------

String String::substr(int p_from, int p_chars) const {
    // A count of -1 asks for the rest of the text. A start outside the text or a count that is not
    // positive gives an empty String without a report, and a count that is too long is cut, which
    // is why callers often simply pass length().
    if (p_chars == -1) {
        p_chars = length() - p_from;
    }
    if (empty() || p_from < 0 || p_from >= length() || p_chars <= 0) {
        return "";
    }
    if (p_chars > length() - p_from) { // p_from + p_chars could overflow
        p_chars = length() - p_from;
    }
    // The whole text is returned as a copy that shares the block, instead of copying the units.
    if (p_from == 0 && p_chars >= length()) {
        return String(*this);
    }
    // The range holds no zero unit and is not empty after the checks above, which is what
    // copy_from_unchecked demands.
    String s;
    s.copy_from_unchecked(&c_str()[p_from], p_chars);
    return s;
}

// Slices are numbered from 0, and two delimiters in a row enclose an empty slice: in "a,,c" slice
// 1 is empty and slice 2 is "c". The terminator is treated as the end of the last slice, and a
// number beyond it gives an empty String.
String String::get_slicec(CharType p_splitter, int p_slice) const {
    if (empty() || p_slice < 0) {
        return String();
    }
    const CharType *c = ptr();
    int prev = 0;
    int count = 0;
    for (int i = 0;; i++) {
        if (c[i] == 0 || c[i] == p_splitter) {
            if (p_slice == count) {
                return substr(prev, i - prev);
            } else if (c[i] == 0) {
                return String();
            }
            count++;
            prev = i + 1;
        }
    }
}

// Like get_slicec, but with a delimiter of any length. A text that does not contain the delimiter
// is returned whole whatever slice number is asked for, so get_slice_count is the way to tell how
// many there are.
String String::get_slice(const String &p_splitter, int p_slice) const {
    if (empty() || p_splitter.empty() || p_slice < 0) {
        return String();
    }
    int pos = find(p_splitter);
    if (pos == -1) {
        return *this;
    }
    int prev = 0;
    for (int i = 0;; i++) {
        const int end = pos == -1 ? length() : pos;
        if (i == p_slice) {
            return substr(prev, end - prev);
        } else if (pos == -1) {
            return String();
        }
        // The next slice starts behind the whole delimiter. Once find has returned -1, end is the
        // text's length, so the last slice needs no terminator handling.
        prev = pos + p_splitter.length();
        pos = find(p_splitter, prev);
    }
}

// One more than the number of delimiters found without overlap, so a non-empty text without the
// delimiter has one slice, while an empty text or an empty delimiter counts as 0.
int String::get_slice_count(const String &p_splitter) const {
    if (empty() || p_splitter.empty()) {
        return 0;
    }
    int pos = 0;
    int slices = 1;
    while ((pos = find(p_splitter, pos)) >= 0) {
        slices++;
        pos += p_splitter.length();
    }
    return slices;
}

// Splits at runs of units of 32 or below, so tabs and line ends separate words just like blanks,
// and no empty words come out: "  a  b" gives "a" and "b".
Vector<String> String::split_spaces() const {
    Vector<String> ret;
    const int len = length();
    if (len == 0) {
        return ret;
    }
    const CharType *c = ptr();
    int from = -1; // start of the current word
    for (int i = 0; i <= len; i++) {
        const bool space = c[i] <= 32; // the terminator ends the last word
        if (!space && from < 0) {
            from = i;
        } else if (space && from >= 0) {
            ret.push_back(substr(from, i - from));
            from = -1;
        }
    }
    return ret;
}

// This String is the separator and the argument holds the parts. It stands between parts only, so
// one part is returned alone and no parts give an empty String.
String String::join(const Vector<String> &p_parts) const {
    String ret;
    for (int i = 0; i < p_parts.size(); ++i) {
        if (i > 0) {
            ret += *this;
        }
        ret += p_parts[i];
    }
    return ret;
}

// Puts an underscore at each word boundary of an identifier and optionally lowers the result:
// "myHTTPServer" is cut before 'H' and before 'S' and becomes "my_http_server"; "vector2D" becomes
// "vector_2d". Only ASCII letters and digits are recognised as such.
String String::camelcase_to_underscore(bool p_lowercase) const {
    const CharType *cstr = c_str();
    String new_string;
    const int sz = size();
    int start_index = 0;

    // Looks at four units around each position, starting at 1 so that a previous one exists. The
    // neighbours ahead read as 0 past the end, which is neither letter nor digit, so the last
    // units cannot open a boundary through them. The terminator is visited as well and meets none
    // of the conditions.
    for (int i = 1; i < sz; i++) {
        const CharType prev = cstr[i - 1];
        const CharType cur = cstr[i];
        const CharType next = i + 1 < sz ? cstr[i + 1] : 0;
        const CharType next2 = i + 2 < sz ? cstr[i + 2] : 0;
        const bool prev_upper = prev >= 'A' && prev <= 'Z';
        const bool prev_digit = prev >= '0' && prev <= '9';
        const bool cur_upper = cur >= 'A' && cur <= 'Z';
        const bool cur_digit = cur >= '0' && cur <= '9';
        const bool next_lower = next >= 'a' && next <= 'z';
        const bool next_digit = next >= '0' && next <= '9';
        const bool next2_lower = next2 >= 'a' && next2 <= 'z';

        const bool cond_a = cur_upper && !prev_upper && !prev_digit;                // "aA"
        const bool cond_b = prev_upper && cur_upper && next_lower && next2_lower;   // "AAaa": acronym ends
        const bool cond_c = cur_digit && !prev_digit;                               // "a1", "A1"
        const bool cond_d = !cur_digit && prev_digit && (next_lower || next_digit); // "1aa", "1a1"

        if (cond_a || cond_b || cond_c || cond_d) {
            // Emits the finished word and remembers where the next one begins; the remainder is
            // added after the loop, where substr cuts the count, which includes the terminator, to
            // the text.
            new_string += substr(start_index, i - start_index) + "_";
            start_index = i;
        }
    }
    new_string += substr(start_index, size() - start_index);
    return p_lowercase ? new_string.to_lower() : new_string;
}

// Search and editing. The guards inside the comparison loops cannot fire while the loop bounds hold;
// they stay as a last line against a read past the terminator.

int String::find(const String &p_str, int p_from) const {
    // Returns the index of the first match at or after p_from, or -1. An empty pattern is not
    // found in this overload, and the loops that advance by the pattern's length depend on that.
    if (p_from < 0) {
        return -1;
    }
    const int src_len = p_str.length();
    const int len = length();
    if (src_len == 0 || len == 0) {
        return -1;
    }
    const CharType *src = c_str();
    const CharType *str = p_str.c_str();
    // The last index at which the pattern still fits. It is negative when the pattern is longer
    // than the text, and then neither branch below is entered.
    const int last = len - src_len;
    int i = p_from;
    if (src_len == 1 && i <= last) {
        // A separator: the chunks between them are short, so the first units are looked at here,
        // before the library's wide scan.
        const CharType c = str[0];
        // At most sixteen places are tried by hand, written so that i + 16 is formed only when
        // that many remain. With fewer left the bound is last + 1, and the loop then covers the
        // rest of the text.
        const int near_end = last - i < 16 ? last + 1 : i + 16;
        for (; i < near_end; i++) {
            if (src[i] == c) {
                return i;
            }
        }
        if (i > last) {
            return -1;
        }
        const CharType *hit = wmemchr(src + i, c, last - i + 1);
        return hit ? (int)(hit - src) : -1;
    }
    while (i <= last) {
        // Jump to the next place where the first code unit matches, then compare the rest.
        const CharType *hit = wmemchr(src + i, str[0], last - i + 1);
        if (!hit) {
            return -1;
        }
        i = (int)(hit - src);
        // For a longer pattern only the remainder is compared, the first unit being known to
        // match. On a mismatch the search resumes one place further and not behind the pattern, so
        // that overlapping candidates are not missed.
        if (src_len == 1 || wmemcmp(src + i + 1, str + 1, src_len - 1) == 0) {
            return i;
        }
        i++;
    }
    return -1;
}

// The overload for byte literals, widened as Latin-1. It differs from the String overload for an
// empty pattern: in a non-empty text that is found at p_from itself, which is why callers such as
// replace(const char *, const char *) refuse an empty key beforehand.
int String::find(const char *p_str, int p_from) const {
    if (p_from < 0 || !p_str) {
        return -1;
    }
    const int len = length();
    if (len == 0) {
        return -1;
    }
    const size_t src_len = strlen(p_str);
    if (src_len == 0) {
        return p_from <= len ? p_from : -1;
    }
    // Compared as size_t before the cast to int below, so a very long pattern cannot turn into a
    // negative length.
    if (src_len > (size_t)len) {
        return -1;
    }
    const CharType *src = c_str();
    if (src_len == 1) {
        const CharType needle = _widen(p_str[0]);
        for (int i = p_from; i < len; i++) {
            if (src[i] == needle) {
                return i;
            }
        }
        return -1;
    }
    for (int i = p_from; i <= (len - (int)src_len); i++) {
        bool found = true;
        for (int j = 0; j < (int)src_len; j++) {
            const int read_pos = i + j;
            if (read_pos >= len) {
                ERR_PRINT("read_pos>=len");
                return -1;
            }
            if (src[read_pos] != _widen(p_str[j])) {
                found = false;
                break;
            }
        }
        if (found) {
            return i;
        }
    }
    return -1;
}

// As find, with both sides mapped to lower case unit by unit at each comparison. Empty patterns
// are not found.
int String::findn(const String &p_str, int p_from) const {
    if (p_from < 0) {
        return -1;
    }
    const int src_len = p_str.length();
    if (src_len == 0 || length() == 0) {
        return -1;
    }
    const CharType *srcd = c_str();
    const CharType *str = p_str.c_str();
    for (int i = p_from; i <= (length() - src_len); i++) {
        bool found = true;
        for (int j = 0; j < src_len; j++) {
            const int read_pos = i + j;
            if (read_pos >= length()) {
                ERR_PRINT("read_pos>=length()");
                return -1;
            }
            if (String::to_lower_char(srcd[read_pos]) != String::to_lower_char(str[j])) {
                found = false;
                break;
            }
        }
        if (found) {
            return i;
        }
    }
    return -1;
}

// Searches backwards and returns the highest index not above p_from at which the pattern fits. A
// negative p_from, or one beyond the last possible place, means searching from the end: in "a/b/c"
// looking for "/" tries 4, then 3, which is the result.
int String::rfind(const String &p_str, int p_from) const {
    const int len = length();
    const int src_len = p_str.length();
    const int limit = len - src_len;
    if (limit < 0) {
        return -1;
    }
    if (p_from < 0 || p_from > limit) {
        p_from = limit;
    }
    if (src_len == 0 || len == 0) {
        return -1;
    }
    const CharType *src = c_str();
    const CharType *str = p_str.c_str();
    for (int i = p_from; i >= 0; i--) {
        bool found = true;
        for (int j = 0; j < src_len; j++) {
            const int read_pos = i + j;
            if (read_pos >= len) {
                ERR_PRINT("read_pos>=len");
                return -1;
            }
            if (src[read_pos] != str[j]) {
                found = false;
                break;
            }
        }
        if (found) {
            return i;
        }
    }
    return -1;
}

// The backward search of rfind with the lower-case comparison of findn; p_from is treated as in
// rfind.
int String::rfindn(const String &p_str, int p_from) const {
    const int len = length();
    const int src_len = p_str.length();
    const int limit = len - src_len;
    if (limit < 0) {
        return -1;
    }
    if (p_from < 0 || p_from > limit) {
        p_from = limit;
    }
    if (src_len == 0 || len == 0) {
        return -1;
    }
    const CharType *src = c_str();
    const CharType *str = p_str.c_str();
    for (int i = p_from; i >= 0; i--) {
        bool found = true;
        for (int j = 0; j < src_len; j++) {
            const int read_pos = i + j;
            if (read_pos >= len) {
                ERR_PRINT("read_pos>=len");
                return -1;
            }
            if (String::to_lower_char(src[read_pos]) != String::to_lower_char(str[j])) {
                found = false;
                break;
            }
        }
        if (found) {
            return i;
        }
    }
    return -1;
}

// Finds the earliest position at which one of the keys starts. Where several keys match at the
// same position, the one listed first wins, so a key that is a prefix of another should come after
// it. An empty key matches at once at p_from.
int String::find_any(const Vector<String> &p_keys, int p_from, int *r_key) const {
    if (p_from < 0 || p_keys.size() == 0) {
        return -1;
    }
    const int len = length();
    if (len == 0) {
        return -1;
    }
    const int key_count = p_keys.size();
    const String *keys = p_keys.ptr();
    const CharType *src = c_str();
    for (int i = p_from; i < len; i++) {
        for (int k = 0; k < key_count; k++) {
            // Written before the comparison, so on a hit it holds the matching key. Without a hit
            // it is left at the last key tried, so it means something only when the result is not
            // -1.
            if (r_key) {
                *r_key = k;
            }
            const int key_len = keys[k].length();
            if (key_len > len - i) {
                continue; // would run past the end
            }
            const CharType *key = keys[k].c_str();
            bool found = true;
            for (int j = 0; j < key_len; j++) {
                if (src[i + j] != key[j]) {
                    found = false;
                    break;
                }
            }
            if (found) {
                return i;
            }
        }
    }
    return -1;
}

// p_to is exclusive and 0 stands for the end of the text; a range that is empty or has a negative
// bound counts 0. The range is cut out first, so a match that crosses its edge does not count.
static int _count(const String &p_self, const String &p_string, int p_from, int p_to, bool p_case_insensitive) {
    const int len = p_self.length();
    const int what_len = p_string.length();
    if (what_len == 0 || len < what_len) {
        return 0;
    }
    if (p_from < 0 || p_to < 0) {
        return 0;
    }
    if (p_to == 0) {
        p_to = len;
    } else if (p_from >= p_to) {
        return 0;
    }
    const String str = (p_from == 0 && p_to == len) ? p_self : p_self.substr(p_from, p_to - p_from);
    // Resuming after each match is the same as searching what follows it: matches never overlap.
    int c = 0;
    // Continuing behind each match counts without overlap: "aa" in "aaaa" is found at 0 and at 2,
    // then the search from 4 fails, which makes 2 and not 3.
    int pos = 0;
    while (true) {
        pos = p_case_insensitive ? str.findn(p_string, pos) : str.find(p_string, pos);
        if (pos < 0) {
            break;
        }
        c++;
        pos += what_len;
    }
    return c;
}

int String::count(const String &p_string, int p_from, int p_to) const {
    return _count(*this, p_string, p_from, p_to, false);
}

int String::countn(const String &p_string, int p_from, int p_to) const {
    return _count(*this, p_string, p_from, p_to, true);
}

// An empty prefix fits any text, the empty one included, and a prefix longer than the text fits
// none; this length test keeps memcmp inside the block.
bool String::begins_with(const String &p_string) const {
    const int l = p_string.length();
    if (l > length()) {
        return false;
    }
    if (l == 0) {
        return true;
    }
    return memcmp(c_str(), p_string.c_str(), l * sizeof(CharType)) == 0;
}

// Unlike the String overload, an empty text begins with nothing here, not even with an empty
// literal. The index is tested before the text is read, so a literal longer than the text ends in
// false at the terminator.
bool String::begins_with(const char *p_string) const {
    const int l = length();
    if (l == 0 || !p_string) {
        return false;
    }
    const CharType *str = c_str();
    int i = 0;
    while (p_string[i] != 0) {
        if (i >= l || _widen(p_string[i]) != str[i]) {
            return false;
        }
        i++;
    }
    return true;
}

// The start of the compared part is the difference of the lengths; when it is negative the suffix
// is longer than the text. An empty suffix fits any text.
bool String::ends_with(const String &p_string) const {
    const int l = p_string.length();
    const int pos = length() - l;
    if (pos < 0) {
        return false;
    }
    if (l == 0) {
        return true;
    }
    return memcmp(c_str() + pos, p_string.c_str(), l * sizeof(CharType)) == 0;
}

// Both ends must carry the same kind of quote, so a text that opens with a double quote and closes
// with a single one is not quoted.
bool String::is_quoted() const {
    return (begins_with(String("\"")) && ends_with("\"")) || (begins_with(String("'")) && ends_with("'"));
}

// With p_allow_empty, "a,,b" gives three parts and an empty text gives one empty part; without it,
// empty parts are left out. An empty delimiter is not found, so the whole text becomes the only
// part. p_maxsplit limits the cuts, with 0 meaning no limit: "a,b,c" with 1 gives "a" and "b,c".
Vector<String> String::split(const String &p_splitter, bool p_allow_empty, int p_maxsplit) const {
    Vector<String> ret;
    const int len = length();
    int from = 0;
    while (true) {
        int end = find(p_splitter, from);
        if (end < 0) {
            end = len;
        }
        if (p_allow_empty || (end > from)) {
            if (p_maxsplit > 0 && p_maxsplit == ret.size()) {
                // The last part is the whole rest, delimiters and all.
                ret.push_back(substr(from, len - from));
                break;
            }
            ret.push_back(substr(from, end - from));
        }
        // The end was set to the length because no further delimiter exists. A delimiter at the
        // very end puts from at the length instead, and the next round then adds the empty part
        // behind it.
        if (end == len) {
            break;
        }
        from = end + p_splitter.length();
    }
    return ret;
}

// Cuts from the right, so p_maxsplit leaves the uncut rest at the front: "a,b,c" with 1 gives
// "a,b" and "c". Parts are collected last to first and turned round at the end.
Vector<String> String::rsplit(const String &p_splitter, bool p_allow_empty, int p_maxsplit) const {
    Vector<String> ret;
    const int splitter_len = p_splitter.length();
    int remaining_len = length();
    while (true) {
        if (remaining_len < splitter_len || (p_maxsplit > 0 && p_maxsplit == ret.size())) {
            if (p_allow_empty || remaining_len > 0) {
                ret.push_back(substr(0, remaining_len));
            }
            break;
        }
        // The search starts where a delimiter would end exactly at the remaining length, so a
        // match cannot reach into parts that were already taken. The test above ensures this start
        // is not negative, which rfind would read as the end of the text.
        const int left_edge = rfind(p_splitter, remaining_len - splitter_len);
        if (left_edge < 0) {
            ret.push_back(substr(0, remaining_len));
            break;
        }
        const int substr_start = left_edge + splitter_len;
        if (p_allow_empty || substr_start < remaining_len) {
            ret.push_back(substr(substr_start, remaining_len - substr_start));
        }
        remaining_len = left_edge;
    }
    ret.invert();
    return ret;
}

// The integer at the start of a part, read over the part only.
static int _part_to_int(const CharType *p_part, int p_len) {
    // The 64-bit parser is used and its result held to the int range, so a part such as
    // "3000000000" becomes 2147483647 instead of wrapping round.
    const int64_t v = String::to_int(p_part, p_len);
    return (int)CLAMP(v, (int64_t)INT32_MIN, (int64_t)INT32_MAX);
}

// Walks the text like split but parses each part in place without building a String for it. Empty
// parts count as 0 when they are allowed: "1,,3" gives 1, 0, 3. Text in a part follows the
// parser's rules, so " 7px" gives 7.
Vector<int> String::split_ints(const String &p_splitter, bool p_allow_empty) const {
    Vector<int> ret;
    const int len = length();
    const CharType *c = c_str();
    int from = 0;
    while (true) {
        int end = find(p_splitter, from);
        if (end < 0) {
            end = len;
        }
        if (p_allow_empty || (end > from)) {
            ret.push_back(_part_to_int(&c[from], end - from));
        }
        if (end == len) {
            break;
        }
        from = end + p_splitter.length();
    }
    return ret;
}

Vector<int> String::split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty) const {
    // An empty delimiter would match at once without advancing; it is left out.
    Vector<String> splitters;
    for (int i = 0; i < p_splitters.size(); i++) {
        if (!p_splitters[i].empty()) {
            splitters.push_back(p_splitters[i]);
        }
    }
    Vector<int> ret;
    const int len = length();
    const CharType *c = c_str();
    int from = 0;
    while (true) {
        int idx = 0;
        // The index returned by find_any decides how far to advance, since the delimiters may
        // differ in length. It is used only when a match was found, because otherwise it names the
        // last delimiter tried.
        int end = find_any(splitters, from, &idx);
        int splitter_len = 0;
        if (end < 0) {
            end = len;
        } else {
            splitter_len = splitters[idx].length();
        }
        if (p_allow_empty || (end > from)) {
            ret.push_back(_part_to_int(&c[from], end - from));
        }
        if (end == len) {
            break;
        }
        from = end + splitter_len;
    }
    return ret;
}

// Returns a new text and leaves this one alone. A position past the end is taken as the end, while
// a negative one, or an empty insertion, returns the text unchanged.
String String::insert(int p_at_pos, const String &p_string) const {
    const int len = length();
    if (p_at_pos < 0 || p_string.empty()) {
        return *this;
    }
    if (p_at_pos > len) {
        p_at_pos = len;
    }
    if (len == 0) {
        return p_string;
    }
    const int ins_len = p_string.length();
    ERR_FAIL_COND_V_MSG(ins_len > INT32_MAX - 1 - len, *this, "Text too long for a String.");
    String ret;
    if (ret.resize(len + ins_len + 1) != OK) {
        return *this;
    }
    CharType *dst = ret.ptrw();
    const CharType *src = c_str();
    // Three copies fill the new block: the text before the position, the insertion, and the rest.
    // For "abef" with "cd" at 2 these are 2, 2 and 2 units. The terminator is written separately,
    // as none of the counts includes it.
    memcpy(dst, src, p_at_pos * sizeof(CharType));
    memcpy(dst + p_at_pos, p_string.c_str(), ins_len * sizeof(CharType));
    memcpy(dst + p_at_pos + ins_len, src + p_at_pos, (len - p_at_pos) * sizeof(CharType));
    dst[len + ins_len] = 0;
    return ret;
}

void String::erase(int p_pos, int p_chars) {
    // Only the part of the range inside the text goes; a negative count erases nothing.
    const int64_t len = length();
    // Computed in 64 bits so that position plus count cannot overflow. With position -2 and count
    // 5 the range -2 to 3 is cut to 0 to 3, so three units go and not five.
    const int64_t from = CLAMP((int64_t)p_pos, (int64_t)0, len);
    const int64_t to = CLAMP((int64_t)p_pos + (int64_t)MAX(p_chars, 0), from, len);
    if (from == to) {
        return;
    }
    *this = left((int)from) + substr((int)to, (int)(len - to));
}

// The first p_pos units; zero or a negative count gives an empty text, and one beyond the length
// the whole text.
String String::left(int p_pos) const {
    if (p_pos <= 0) {
        return "";
    }
    if (p_pos >= length()) {
        return *this;
    }
    return substr(0, p_pos);
}

// p_pos is an index and not a count: the result is everything from there on, so on "abcdef" 2
// gives "cdef", not "ef". left(n) and right(n) together therefore make up the whole text again.
String String::right(int p_pos) const {
    if (p_pos >= length()) {
        return "";
    }
    if (p_pos <= 0) {
        return *this;
    }
    return substr(p_pos, (length() - p_pos));
}

// An index outside the text, the terminator's place included, is reported and gives 0.
CharType String::ord_at(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, length(), 0);
    return operator[](p_idx);
}

// One pass over the original: replaced text is not searched again, so a replacement that contains
// the key cannot loop, and "//" to "/" on "///" leaves "//". An empty key returns the text
// unchanged, since it would not advance the search.
static String _replace(const String &p_self, const String &p_key, const String &p_with, bool p_case_insensitive) {
    const int key_len = p_key.length();
    if (key_len == 0) {
        return p_self;
    }
    String new_string;
    int search_from = 0;
    int result = 0;
    while ((result = p_case_insensitive ? p_self.findn(p_key, search_from) : p_self.find(p_key, search_from)) >= 0) {
        new_string += p_self.substr(search_from, result - search_from);
        new_string += p_with;
        search_from = result + key_len;
    }
    // search_from moves by at least the key's length at a match, so 0 means that there was none
    // and the original can be returned with its block shared.
    if (search_from == 0) {
        return p_self;
    }
    new_string += p_self.substr(search_from, p_self.length() - search_from);
    return new_string;
}

String String::replace(const String &p_key, const String &p_with) const {
    return _replace(*this, p_key, p_with, false);
}

String String::replace(const char *p_key, const char *p_with) const {
    // An empty key would match at every position without advancing.
    if (!p_key || p_key[0] == 0) {
        return *this;
    }
    const size_t key_len = strlen(p_key);
    // A key longer than the text cannot occur. After this test the length is known to fit the int
    // used below.
    if (key_len > (size_t)length()) {
        return *this;
    }
    // Widened once before the loop instead of at each match. A null replacement becomes an empty
    // text, so the key is simply removed.
    const String with(p_with);
    String new_string;
    int search_from = 0;
    int result = 0;
    while ((result = find(p_key, search_from)) >= 0) {
        new_string += substr(search_from, result - search_from);
        new_string += with;
        search_from = result + (int)key_len;
    }
    if (search_from == 0) {
        return *this;
    }
    new_string += substr(search_from, length() - search_from);
    return new_string;
}

String String::replacen(const String &p_key, const String &p_with) const {
    return _replace(*this, p_key, p_with, true);
}

// An empty key is not found and leaves the text unchanged. Otherwise the result is the text before
// the match, the replacement and the text behind it; later matches stay.
String String::replace_first(const String &p_key, const String &p_with) const {
    const int pos = find(p_key);
    if (pos < 0) {
        return *this;
    }
    const int after = pos + p_key.length();
    return substr(0, pos) + p_with + substr(after, length() - after);
}

// The decimal value of a text that passed is_valid_integer, without the reports of to_int: texts
// that come from outside (addresses, ports) are only tested here.
static int64_t _valid_integer_value(const String &p_text) {
    const CharType *c = p_text.c_str();
    int i = 0;
    int64_t sign = 1;
    if (c[0] == '-' || c[0] == '+') {
        sign = c[0] == '-' ? -1 : 1;
        i++;
    }
    int64_t value = 0;
    for (; c[i]; i++) {
        value = value * 10 + (c[i] - '0');
        // Stops as soon as the value leaves the 32-bit range, so even thousands of digits cannot
        // overflow the accumulator. The value returned is then 2^31 with the sign applied.
        if (value > INT32_MAX) {
            return sign * ((int64_t)INT32_MAX + 1); // out of every range asked for here
        }
    }
    return sign * value;
}

// Splits by elimination: scheme, path and credentials are taken off in turn, and what is left is
// host and port. The outputs are reset first, but on an error those already found stay filled, so
// they should be used only after OK. A port of 0 after OK means that none was given, and the path
// keeps its leading "/" or is empty.
Error String::parse_url(String &r_scheme, String &r_host, int &r_port, String &r_path) const {
    String base = *this;
    r_scheme = "";
    r_host = "";
    r_port = 0;
    r_path = "";
    int pos = base.find("://");
    if (pos != -1) {
        // The scheme is stored in lower case together with its "://", and pos + 3 steps over these
        // three characters.
        r_scheme = base.substr(0, pos + 3).to_lower();
        base = base.substr(pos + 3, base.length() - pos - 3);
    }
    pos = base.find("/");
    if (pos != -1) {
        r_path = base.substr(pos, base.length() - pos);
        base = base.substr(0, pos);
    }
    // Credentials are dropped.
    pos = base.find("@");
    if (pos != -1) {
        base = base.substr(pos + 1, base.length() - pos - 1);
    }
    if (base.begins_with("[")) {
        // A literal IPv6 address.
        pos = base.rfind("]");
        if (pos == -1) {
            return ERR_INVALID_PARAMETER;
        }
        r_host = base.substr(1, pos - 1);
        base = base.substr(pos + 1, base.length() - pos - 1);
    } else {
        // An IPv6 address must be bracketed.
        if (base.get_slice_count(":") > 2) {
            return ERR_INVALID_PARAMETER;
        }
        pos = base.rfind(":");
        if (pos == -1) {
            r_host = base;
            base = "";
        } else {
            r_host = base.substr(0, pos);
            // The colon is kept at the front of the rest, so that this branch and the bracketed
            // one hand the same form, such as ":80", to the port check below.
            base = base.substr(pos, base.length() - pos);
        }
    }
    if (r_host.empty()) {
        return ERR_INVALID_PARAMETER;
    }
    r_host = r_host.to_lower();
    if (base.begins_with(":")) {
        base = base.substr(1, base.length() - 1);
        // A colon with nothing behind it fails here, since an empty text is not an integer. The
        // value is clamped before the cast, so an oversized number remains out of range and cannot
        // wrap into a valid port.
        if (!base.is_valid_integer()) {
            return ERR_INVALID_PARAMETER;
        }
        r_port = (int)CLAMP(_valid_integer_value(base), (int64_t)INT32_MIN, (int64_t)INT32_MAX);
        if (r_port < 1 || r_port > 65535) {
            return ERR_INVALID_PARAMETER;
        }
    }
    return OK;
}

// Counts the digits first and then fills a block of exactly that size from the back: 255 in base
// 16 needs two places and gets 'f' twice. The digit letters are in lower case; sprintf raises them
// for %X.
String String::num_uint64(uint64_t p_num, int p_base) {
    // Base 0 would divide by zero and base 1 would never end.
    ERR_FAIL_COND_V(p_base < 2 || p_base > 36, String());
    const uint64_t base = (uint64_t)p_base;
    int chars = 1;
    for (uint64_t n = p_num; n >= base; n /= base) {
        chars++;
    }
    String s;
    if (s.resize(chars + 1) != OK) {
        return String();
    }
    CharType *c = s.ptrw();
    c[chars] = 0;
    uint64_t n = p_num;
    do {
        const int digit = (int)(n % base);
        c[--chars] = digit < 10 ? '0' + digit : 'a' + (digit - 10);
        n /= base;
    } while (n);
    return s;
}

// Two characters per byte, high half first: 0x0A becomes "0a". A length of zero or less gives an
// empty text without a report, and the upper limit keeps the doubled length and its terminator
// within an int.
String String::hex_encode_buffer(const uint8_t *p_buffer, int p_len) {
    static const char hex[] = "0123456789abcdef";
    if (p_len <= 0) {
        return String();
    }
    ERR_FAIL_NULL_V(p_buffer, String());
    ERR_FAIL_COND_V(p_len > (INT32_MAX - 1) / 2, String());
    String ret;
    if (ret.resize(p_len * 2 + 1) != OK) {
        return String();
    }
    CharType *c = ret.ptrw();
    for (int i = 0; i < p_len; i++) {
        *c++ = hex[p_buffer[i] >> 4];
        *c++ = hex[p_buffer[i] & 0xF];
    }
    *c = 0;
    return ret;
}

// (end of search, slicing and editing)

// -- String: paths, escapes, tests, trimming ------------------------------------------------------

// Paths.

String String::simplify_path() const {
    String s = *this;
    String drive;
    if (s.begins_with("local://")) {
        drive = "local://";
        s = s.substr(8, s.length());
    } else if (s.begins_with("res://")) {
        drive = "res://";
        s = s.substr(6, s.length());
    } else if (s.begins_with("user://")) {
        drive = "user://";
        s = s.substr(7, s.length());
    } else if (s.begins_with("//") || s.begins_with("\\\\")) {
        drive = s.substr(0, 2);
        s = s.substr(2, s.length());
    } else if (s.begins_with("/") || s.begins_with("\\")) {
        drive = s.substr(0, 1);
        s = s.substr(1, s.length());
    } else {
        int p = s.find(":/");
        if (p == -1) {
            p = s.find(":\\");
        }
        if (p != -1 && p < s.find("/")) {
            drive = s.substr(0, p + 2);
            s = s.substr(p + 2, s.length());
        }
    }

    s = s.replace("\\", "/");
    // One replacement pass does not rescan its own output, so "////" becomes "//" at first and "/"
    // only in the next round; the loop ends when a pass changes nothing.
    while (true) {
        const String compare = s.replace("//", "/");
        if (s == compare) {
            break;
        }
        s = compare;
    }

    Vector<String> dirs = s.split("/", false);
    for (int i = 0; i < dirs.size(); i++) {
        const String d = dirs[i];
        // Removing an entry moves the next one into its place, so the index steps back to have
        // that one visited too.
        if (d == ".") {
            dirs.remove(i);
            i--;
        } else if (d == "..") {
            // With nothing in front of it, ".." has no directory to cancel and is simply dropped.
            // Otherwise it goes together with the entry before it, and stepping back by two makes
            // the loop continue at the entry that followed: in a, .., b the pair goes and b is
            // visited next at index 0.
            if (i == 0) {
                dirs.remove(i);
                i--;
            } else {
                dirs.remove(i);
                dirs.remove(i - 1);
                i -= 2;
            }
        }
    }

    String joined;
    for (int i = 0; i < dirs.size(); i++) {
        if (i > 0) {
            joined += "/";
        }
        joined += dirs[i];
    }
    return drive + joined;
}

// Absolute means a leading slash of either kind, or a ":/" or ":\" somewhere in the text, which
// covers drives and schemes. A single character can only be a slash.
bool String::is_abs_path() const {
    if (length() > 1) {
        return (operator[](0) == '/' || operator[](0) == '\\' || find(":/") != -1 || find(":\\") != -1);
    }
    if (length() == 1) {
        return (operator[](0) == '/' || operator[](0) == '\\');
    }
    return false;
}

bool String::is_rel_path() const {
    return !is_abs_path();
}

// The "::" exclusion leaves out paths that name something inside a resource file and not the file
// itself.
bool String::is_resource_file() const {
    return begins_with("res://") && find("::") == -1;
}

String String::get_base_dir() const {
    int end = 0;

    // A scheme, a drive or a network share is kept whole.
    int basepos = find("://");
    if (basepos != -1) {
        end = basepos + 3;
    }
    if (end == 0) {
        basepos = find(":/");
        if (basepos == -1) {
            basepos = find(":\\");
        }
        if (basepos != -1) {
            end = basepos + 2;
        }
    }
    if (end == 0 && (begins_with("//") || begins_with("\\\\"))) {
        // For a share such as "//server/share/dir/file" the root runs up to and including the
        // slash behind the share name, so the last separator is looked for only in "dir/file".
        int server_end = find("/", 2);
        if (server_end == -1) {
            server_end = find("\\", 2);
        }
        int share_end = find("/", server_end + 1);
        if (share_end == -1) {
            share_end = find("\\", server_end + 1);
        }
        if (share_end != -1) {
            end = share_end + 1;
        }
    }
    if (end == 0 && begins_with("/")) {
        end = 1;
    }

    String rs;
    String base;
    if (end != 0) {
        rs = substr(end, length());
        base = substr(0, end);
    } else {
        rs = *this;
    }

    // Either kind of slash may be the last one; as rfind gives -1 when there is none, the larger
    // of the two indices is the right one in every case.
    const int sep = MAX(rs.rfind("/"), rs.rfind("\\"));
    if (sep == -1) {
        return base;
    }
    return base + rs.substr(0, sep);
}

// The part behind the last slash of either kind. A path that ends in a slash gives an empty text,
// because substr starts at its end.
String String::get_file() const {
    const int sep = MAX(rfind("/"), rfind("\\"));
    if (sep == -1) {
        return *this;
    }
    return substr(sep + 1, length());
}

// A dot counts only behind the last slash, so "a.b/c" has no extension: its dot is at 1 and the
// slash at 3. The result has no dot, and only the last one matters: "x.tar.gz" gives "gz".
String String::get_extension() const {
    const int pos = rfind(".");
    if (pos < 0 || pos < MAX(rfind("/"), rfind("\\"))) {
        return "";
    }
    return substr(pos + 1, length());
}

// Takes off the extension and its dot but keeps the directories: "a/b.txt" gives "a/b". The same
// rule for dots in directory names applies as in get_extension.
String String::get_basename() const {
    const int pos = rfind(".");
    if (pos < 0 || pos < MAX(rfind("/"), rfind("\\"))) {
        return *this;
    }
    return substr(0, pos);
}

// Adds a slash only if neither side brings one. An empty base returns the file name unchanged, so
// that a relative name does not turn into one from the root.
String String::plus_file(const String &p_file) const {
    if (empty()) {
        return p_file;
    }
    if (operator[](length() - 1) == '/' || (p_file.size() > 0 && p_file[0] == '/')) {
        return *this + p_file;
    }
    return *this + "/" + p_file;
}

// The "/"-separated parts between the leading and the trailing "/" of a directory path. The root
// itself ("/") has no part: taken as one empty part it would count as a level and send relative
// paths from the root one level too high.
static Vector<String> _dir_parts(const String &p_dir) {
    if (p_dir.length() <= 1) {
        return Vector<String>();
    }
    return p_dir.substr(1, p_dir.length() - 2).split("/");
}

// Gives the way from this directory to p_path, with a trailing slash: from "/a/b" to "/a/c" the
// shared part is "a", so one "../" and then "c/" make "../c/". Both are taken as directories, and
// equal ones give "./".
String String::relative_path_to(const String &p_path) const {
    String src = replace("\\", "/");
    String dst = p_path.replace("\\", "/");
    if (!src.ends_with("/")) {
        src += "/";
    }
    if (!dst.ends_with("/")) {
        dst += "/";
    }

    // The common scheme is turned into a leading slash, so that both paths take the form
    // _dir_parts expects: first and last character a slash.
    if (src.begins_with("res://") && dst.begins_with("res://")) {
        src = src.replace("res://", "/");
        dst = dst.replace("res://", "/");
    } else if (src.begins_with("user://") && dst.begins_with("user://")) {
        src = src.replace("user://", "/");
        dst = dst.replace("user://", "/");
    } else if (src.begins_with("/") && dst.begins_with("/")) {
        // Both absolute already.
    } else {
        // Drives: without a common first part there is no relative path.
        const String src_begin = src.get_slicec('/', 0);
        const String dst_begin = dst.get_slicec('/', 0);
        // The first parts, such as drive names, differ: the target is returned as it was passed,
        // which relative_path_to_file recognises by comparing.
        if (src_begin != dst_begin) {
            return p_path;
        }
        src = src.substr(src_begin.length(), src.length());
        dst = dst.substr(dst_begin.length(), dst.length());
    }

    const Vector<String> src_dirs = _dir_parts(src);
    const Vector<String> dst_dirs = _dir_parts(dst);

    int common_parent = 0;
    while (common_parent < src_dirs.size() && common_parent < dst_dirs.size() &&
           src_dirs[common_parent] == dst_dirs[common_parent]) {
        common_parent++;
    }

    String dir;
    // One step up for each directory of the source below the shared part, and then down along what
    // remains of the target.
    for (int i = common_parent; i < src_dirs.size(); i++) {
        dir += "../";
    }
    for (int i = common_parent; i < dst_dirs.size(); i++) {
        dir += dst_dirs[i] + "/";
    }
    if (dir.length() == 0) {
        dir = "./";
    }
    return dir;
}

String String::relative_path_to_file(const String &p_path) const {
    // A directory path from the file's, joined with the file name.
    const String src = replace("\\", "/");
    const String dst = p_path.get_base_dir().replace("\\", "/");
    // The target directory is normalised before the call, so an answer that gives it back
    // unchanged compares equal here and can be told from a real relative path.
    const String rel = src.relative_path_to(dst);
    if (rel == dst) {
        return p_path; // no relative path exists
    }
    return rel + p_path.get_file();
}

// Escapes. Each chain runs its replacements in order over the output of the one before.

String String::c_escape() const {
    String escaped = *this;
    // The backslash must go first. Done later it would double the backslashes that the other
    // replacements have just put in, and a newline would end up as two backslashes and an 'n'.
    escaped = escaped.replace("\\", "\\\\");
    escaped = escaped.replace("\a", "\\a");
    escaped = escaped.replace("\b", "\\b");
    escaped = escaped.replace("\f", "\\f");
    escaped = escaped.replace("\n", "\\n");
    escaped = escaped.replace("\r", "\\r");
    escaped = escaped.replace("\t", "\\t");
    escaped = escaped.replace("\v", "\\v");
    escaped = escaped.replace("\'", "\\'");
    escaped = escaped.replace("\?", "\\?");
    escaped = escaped.replace("\"", "\\\"");
    return escaped;
}

// Escapes only what would break a double-quoted text, the backslash and the quote itself, in that
// order for the same reason as in c_escape.
String String::c_escape_quotes() const {
    String escaped = *this;
    escaped = escaped.replace("\\", "\\\\");
    escaped = escaped.replace("\"", "\\\"");
    return escaped;
}

String String::c_unescape() const {
    // The double backslash goes last, so "\\\\n" becomes a backslash and a newline.
    String escaped = *this;
    escaped = escaped.replace("\\a", "\a");
    escaped = escaped.replace("\\b", "\b");
    escaped = escaped.replace("\\f", "\f");
    escaped = escaped.replace("\\n", "\n");
    escaped = escaped.replace("\\r", "\r");
    escaped = escaped.replace("\\t", "\t");
    escaped = escaped.replace("\\v", "\v");
    escaped = escaped.replace("\\'", "\'");
    escaped = escaped.replace("\\\"", "\"");
    escaped = escaped.replace("\\?", "\?");
    escaped = escaped.replace("\\\\", "\\");
    return escaped;
}

String String::json_escape() const {
    String escaped = *this;
    escaped = escaped.replace("\\", "\\\\");
    escaped = escaped.replace("\b", "\\b");
    escaped = escaped.replace("\f", "\\f");
    escaped = escaped.replace("\n", "\\n");
    escaped = escaped.replace("\r", "\\r");
    escaped = escaped.replace("\t", "\\t");
    escaped = escaped.replace("\v", "\\v");
    escaped = escaped.replace("\"", "\\\"");
    return escaped;
}

String String::xml_escape(bool p_escape_quotes) const {
    String str = *this;
    // The ampersand is replaced first, since the other replacements add ampersands of their own:
    // "<" would otherwise end as "&amp;lt;". Quotes matter inside attribute values only, hence the
    // flag.
    str = str.replace("&", "&amp;");
    str = str.replace("<", "&lt;");
    str = str.replace(">", "&gt;");
    if (p_escape_quotes) {
        str = str.replace("'", "&apos;");
        str = str.replace("\"", "&quot;");
    }
    return str;
}

// Returns -1 for anything that is not a hexadecimal digit, so the callers test the sign instead of
// calling a separate check.
static _FORCE_INLINE_ int _hex_digit_value(CharType p_c) {
    if (p_c >= '0' && p_c <= '9') {
        return p_c - '0';
    }
    if (p_c >= 'a' && p_c <= 'f') {
        return p_c - 'a' + 10;
    }
    if (p_c >= 'A' && p_c <= 'F') {
        return p_c - 'A' + 10;
    }
    return -1;
}

// The remaining length is tested first, so an entity cut off by the end of the text is not read
// past it.
static _FORCE_INLINE_ bool _entity_is(const CharType *p_src, int p_left, const char *p_entity, int p_entity_len) {
    if (p_left < p_entity_len) {
        return false;
    }
    for (int i = 0; i < p_entity_len; i++) {
        if (p_src[i] != (CharType)p_entity[i]) {
            return false;
        }
    }
    return true;
}

// One scan of xml_unescape: counts the output code units, and writes them when p_dst is given.
static int _xml_unescape(const CharType *p_src, int p_src_len, CharType *p_dst) {
    // An entity becomes one unit and anything else is copied as it is, so an "&" that starts no
    // known entity stays in the text. Output is not read again: "&amp;lt;" gives "&lt;" and not
    // "<".
    int len = 0;
    while (p_src_len > 0) {
        CharType out = *p_src;
        int eat = 1;
        if (*p_src == '&') {
            if (p_src_len >= 4 && p_src[1] == '#') {
                if (p_src[2] == 'x') {
                    // "&#x...;": the value must stay within 31 bits and must not be 0.
                    uint32_t value = 0;
                    bool valid = true;
                    int i = 3;
                    for (; i < p_src_len; i++) {
                        const int digit = _hex_digit_value(p_src[i]);
                        if (digit < 0) {
                            break;
                        }
                        // 134217727 is 2^27 - 1: sixteen times that plus 15 is exactly 2^31 - 1,
                        // the largest unit, so a higher value must not take another digit.
                        if (value > 134217727) {
                            valid = false;
                            break;
                        }
                        value = value * 16 + digit;
                    }
                    // Accepted only with the closing semicolon. For "&#x41;" the digits end at i =
                    // 5 with the value 65, so 'A' is written and six units are consumed.
                    if (valid && value != 0 && i < p_src_len && p_src[i] == ';') {
                        out = (CharType)value;
                        eat = i + 1;
                    }
                } else {
                    // "&#...;" in decimal, 1 to 2147483647.
                    int64_t value = 0;
                    int i = 2;
                    for (; i < p_src_len && p_src[i] >= '0' && p_src[i] <= '9'; i++) {
                        // Growth stops once the value is above the limit, yet the digits are still
                        // walked, so that the check below sees where they end and an oversized
                        // number is left as plain text.
                        if (value <= INT32_MAX) {
                            value = value * 10 + (p_src[i] - '0');
                        }
                    }
                    if (i < p_src_len && p_src[i] == ';' && value >= 1 && value <= INT32_MAX) {
                        out = (CharType)value;
                        eat = i + 1;
                    }
                }
            } else if (_entity_is(p_src, p_src_len, "&gt;", 4)) {
                out = '>';
                eat = 4;
            } else if (_entity_is(p_src, p_src_len, "&lt;", 4)) {
                out = '<';
                eat = 4;
            } else if (_entity_is(p_src, p_src_len, "&amp;", 5)) {
                out = '&';
                eat = 5;
            } else if (_entity_is(p_src, p_src_len, "&quot;", 6)) {
                out = '"';
                eat = 6;
            } else if (_entity_is(p_src, p_src_len, "&apos;", 6)) {
                out = '\'';
                eat = 6;
            }
        }
        if (p_dst) {
            *p_dst++ = out;
        }
        len++;
        p_src += eat;
        p_src_len -= eat;
    }
    return len;
}

// Runs the scan twice, first to measure and then to write, so both runs see the same text and the
// block fits exactly.
String String::xml_unescape() const {
    const int len = _xml_unescape(c_str(), length(), nullptr);
    if (len == 0) {
        return String();
    }
    String str;
    if (str.resize(len + 1) != OK) {
        return String();
    }
    CharType *dst = str.ptrw();
    _xml_unescape(c_str(), length(), dst);
    dst[len] = 0;
    return str;
}

static _FORCE_INLINE_ bool _is_url_unreserved(uint8_t p_c) {
    return (p_c >= 'a' && p_c <= 'z') || (p_c >= 'A' && p_c <= 'Z') || (p_c >= '0' && p_c <= '9') || p_c == '-' ||
           p_c == '.' || p_c == '_' || p_c == '~';
}

// Percent-encodes the UTF-8 bytes, each taken as unsigned, with the given digit set.
static String _percent_encode(const String &p_text, const char *p_digits) {
    const CharString utf8 = p_text.utf8();
    const uint8_t *bytes = (const uint8_t *)utf8.get_data();
    const int byte_count = utf8.length();
    // An unreserved byte takes one place and any other three, summed in 64 bits, since the result
    // can be three times as long as the input. The second loop must use the same test to stay
    // within the block.
    int64_t out_len = 0;
    for (int i = 0; i < byte_count; i++) {
        out_len += _is_url_unreserved(bytes[i]) ? 1 : 3;
    }
    if (out_len == 0) {
        return String();
    }
    ERR_FAIL_COND_V_MSG(out_len > INT32_MAX - 1, String(), "Text too long for a String.");
    String encoded;
    if (encoded.resize((int)out_len + 1) != OK) {
        return String();
    }
    CharType *dst = encoded.ptrw();
    for (int i = 0; i < byte_count; i++) {
        const uint8_t c = bytes[i];
        if (_is_url_unreserved(c)) {
            *dst++ = c;
        } else {
            *dst++ = '%';
            *dst++ = p_digits[c >> 4];
            *dst++ = p_digits[c & 0xF];
        }
    }
    *dst = 0;
    return encoded;
}

// Encodes the UTF-8 bytes with upper-case digits: U+00E9 becomes "%C3%A9". Slashes, blanks and
// other separators are escaped as well, so it suits a single component and not a complete URL.
String String::http_escape() const {
    return _percent_encode(*this, "0123456789ABCDEF");
}

// The same coding as http_escape except that the digits are in lower case: "%c3%a9".
String String::percent_encode() const {
    return _percent_encode(*this, "0123456789abcdef");
}

String String::http_unescape() const {
    // Works on the UTF-8 bytes, so text that was never escaped comes back whole. "%" with a
    // non-digit next is kept; "%" with a digit and then a non-digit is dropped.
    const CharString utf8 = this->utf8();
    const uint8_t *bytes = (const uint8_t *)utf8.get_data();
    const int byte_count = utf8.length();
    CharString res;
    for (int i = 0; i < byte_count; i++) {
        const uint8_t c = bytes[i];
        // Both digits must lie within the text: in "a%4" the "%" is ordinary text. Decoded bytes
        // are collected first and read as UTF-8 only at the end, because one character may be
        // spread over several escapes.
        if (c == '%' && i + 2 < byte_count) {
            const int hi = _hex_digit_value(bytes[i + 1]);
            if (hi < 0) {
                res += '%';
                continue;
            }
            const int lo = _hex_digit_value(bytes[i + 2]);
            if (lo < 0) {
                continue;
            }
            res += (char)(uint8_t)(hi * 16 + lo);
            i += 2;
        } else {
            res += (char)c;
        }
    }
    return String::utf8(res.get_data()); // up to the first zero byte
}

// Decodes as http_unescape does, but a "%" that is not followed by two hexadecimal digits is
// dropped in both cases: "%zz" gives "zz". Bytes that do not form valid UTF-8 afterwards give an
// empty text.
String String::percent_decode() const {
    const CharString utf8 = this->utf8();
    const uint8_t *bytes = (const uint8_t *)utf8.get_data();
    const int byte_count = utf8.length();
    CharString pe;
    for (int i = 0; i < byte_count; i++) {
        const uint8_t c = bytes[i];
        if (c == '%' && i + 2 < byte_count) {
            const int hi = _hex_digit_value(bytes[i + 1]);
            const int lo = _hex_digit_value(bytes[i + 2]);
            if (hi < 0 || lo < 0) {
                continue; // the "%" is dropped, the two bytes are read as text
            }
            pe += (char)(uint8_t)(hi * 16 + lo);
            i += 2;
        } else {
            pe += (char)c;
        }
    }
    return String::utf8(pe.get_data()); // up to the first zero byte
}

// Returns the name unchanged when it holds only printable ASCII without blanks, quotes, ';', '='
// or brackets; one other unit puts the whole name in quotes. The unsigned view sends negative
// units above 126, so they are quoted too.
String String::quote_property_name() const {
    const CharType *c = c_str();
    for (int i = 0; i < length(); i++) {
        const uint32_t u = (uint32_t)c[i];
        if (u < 33 || u > 126 || u == '"' || u == ';' || u == '=' || u == '[' || u == ']') {
            return "\"" + c_escape_quotes() + "\"";
        }
    }
    return *this;
}

// Tests.

bool String::is_valid_identifier() const {
    // ASCII letters, digits and underscores only, with no digit in front; letters of other
    // alphabets are refused, and so is an empty text.
    const int len = length();
    if (len == 0) {
        return false;
    }
    const CharType *str = c_str();
    for (int i = 0; i < len; i++) {
        const CharType c = str[i];
        if (c >= '0' && c <= '9') {
            if (i == 0) {
                return false; // no number at the beginning
            }
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_')) {
            return false;
        }
    }
    return true;
}

bool String::is_valid_integer() const {
    const int len = length();
    if (len == 0) {
        return false;
    }
    int from = 0;
    // A sign is skipped only if something follows it, so a lone "+" or "-" is tested as a digit
    // and fails. The value's range is not checked here.
    if (len != 1 && (operator[](0) == '+' || operator[](0) == '-')) {
        from++;
    }
    for (int i = from; i < len; i++) {
        if (operator[](i) < '0' || operator[](i) > '9') {
            return false;
        }
    }
    return true;
}

bool String::is_valid_hex_number(bool p_with_prefix) const {
    const int len = length();
    if (len == 0) {
        return false;
    }
    int from = 0;
    if (len != 1 && (operator[](0) == '+' || operator[](0) == '-')) {
        from++;
    }
    if (p_with_prefix) {
        // At least three units guarantee that the two prefix positions exist even behind a sign.
        // The prefix is accepted in lower case only.
        if (len < 3) {
            return false;
        }
        if (operator[](from) != '0' || operator[](from + 1) != 'x') {
            return false;
        }
        from += 2;
    }
    for (int i = from; i < len; i++) {
        if (_hex_digit_value(operator[](i)) < 0) {
            return false;
        }
    }
    return true;
}

bool String::is_valid_float() const {
    const int len = length();
    if (len == 0) {
        return false;
    }
    int from = 0;
    if (operator[](0) == '+' || operator[](0) == '-') {
        from++;
    }
    bool exponent_found = false;
    bool period_found = false;
    bool sign_found = false;
    bool exponent_values_found = false;
    bool numbers_found = false;
    // Reads left to right with flags for what has been seen: a '.' is allowed once and before the
    // exponent, 'e' only after a digit, and a sign in the exponent only directly behind the 'e'.
    // So "1.5e-3" and ".5" pass, while "1.2.3" and "e5" do not.
    for (int i = from; i < len; i++) {
        const CharType c = operator[](i);
        if (c >= '0' && c <= '9') {
            if (exponent_found) {
                exponent_values_found = true;
            } else {
                numbers_found = true;
            }
        } else if (numbers_found && !exponent_found && c == 'e') {
            exponent_found = true;
        } else if (!period_found && !exponent_found && c == '.') {
            period_found = true;
        } else if ((c == '-' || c == '+') && exponent_found && !exponent_values_found && !sign_found) {
            sign_found = true;
        } else {
            return false;
        }
    }
    return numbers_found;
}

bool String::is_valid_ip_address() const {
    // A colon selects the IPv6 reading: empty groups, as produced by "::", are passed over, and
    // the others must be hexadecimal and at most 0xffff.
    if (find(":") >= 0) {
        const Vector<String> ip = split(":");
        for (int i = 0; i < ip.size(); i++) {
            const String &n = ip[i];
            if (n.empty()) {
                continue;
            }
            if (n.is_valid_hex_number(false)) {
                // A group is up to 0xffff. Read here rather than by hex_to_int, which reports
                // on the long or signed groups that outside text can hold.
                const CharType *c = n.c_str();
                if (c[0] == '+' || c[0] == '-') {
                    return false;
                }
                uint32_t value = 0;
                for (int j = 0; c[j]; j++) {
                    // Checked after each digit, so the value stays below 2^20 and an endless group
                    // cannot overflow it.
                    value = value * 16 + _hex_digit_value(c[j]);
                    if (value > 0xffff) {
                        return false;
                    }
                }
                continue;
            }
            // A group that is not hexadecimal may still be a dotted address at the end of an IPv6
            // one. It holds no colon, so this call goes to the dotted branch and does not nest
            // further.
            if (!n.is_valid_ip_address()) {
                return false;
            }
        }
        return true;
    }
    const Vector<String> ip = split(".");
    // Exactly four parts. As split keeps empty ones, "1..2.3" has four, but its empty part is not
    // an integer and is refused.
    if (ip.size() != 4) {
        return false;
    }
    for (int i = 0; i < ip.size(); i++) {
        const String &n = ip[i];
        if (!n.is_valid_integer()) {
            return false;
        }
        const int64_t val = _valid_integer_value(n);
        if (val < 0 || val > 255) {
            return false;
        }
    }
    return true;
}

// '*' takes any run, '?' one code unit other than '.'. Backtracking to the last '*' only gives the
// same answers as trying every split recursively, without the recursion depth or exponential time
// on long texts.
static bool _wildcard_match(const CharType *p_pattern, const CharType *p_string, bool p_case_sensitive) {
    const CharType *star = nullptr;
    const CharType *star_string = nullptr;
    while (*p_string) {
        bool step = false;
        // Records where the '*' stands and where its run could begin, and first lets it take
        // nothing. Every later mismatch returns to this record.
        if (*p_pattern == '*') {
            star = p_pattern++;
            star_string = p_string;
            continue;
        }
        if (*p_pattern == '?') {
            step = *p_string != '.';
        } else if (*p_pattern != 0) {
            step = p_case_sensitive ? (*p_pattern == *p_string)
                                    : (String::to_upper_char(*p_pattern) == String::to_upper_char(*p_string));
        }
        if (step) {
            p_pattern++;
            p_string++;
            continue;
        }
        if (!star) {
            return false;
        }
        // The last '*' takes one more code unit.
        p_pattern = star + 1;
        p_string = ++star_string;
    }
    // The text is used up, so the rest of the pattern may consist only of '*', each of which can
    // match nothing.
    while (*p_pattern == '*') {
        p_pattern++;
    }
    return *p_pattern == 0;
}

// An empty text or an empty pattern does not match, so not even "*" matches an empty text. matchn
// follows the same rule.
bool String::match(const String &p_wildcard) const {
    if (!p_wildcard.length() || !length()) {
        return false;
    }
    return _wildcard_match(p_wildcard.c_str(), c_str(), true);
}

bool String::matchn(const String &p_wildcard) const {
    if (!p_wildcard.length() || !length()) {
        return false;
    }
    return _wildcard_match(p_wildcard.c_str(), c_str(), false);
}

// Walks the other text once and advances in this one at each unit that fits, so the order matters
// but gaps do not: "ace" is contained in "abcde". An empty text is contained in anything.
static bool _is_subsequence(const String &p_self, const String &p_string, bool p_case_insensitive) {
    const int len = p_self.length();
    if (len == 0) {
        return true;
    }
    if (len > p_string.length()) {
        return false;
    }
    const CharType *src = p_self.c_str();
    const CharType *tgt = p_string.c_str();
    for (; *src && *tgt; tgt++) {
        const bool match =
            p_case_insensitive ? String::to_lower_char(*src) == String::to_lower_char(*tgt) : *src == *tgt;
        if (match) {
            src++;
            if (!*src) {
                return true;
            }
        }
    }
    return false;
}

bool String::is_subsequence_of(const String &p_string) const {
    return _is_subsequence(*this, p_string, false);
}

bool String::is_subsequence_ofi(const String &p_string) const {
    return _is_subsequence(*this, p_string, true);
}

// Every pair of neighbouring units, overlapping: "abc" gives "ab" and "bc". A text of length n has
// n - 1 of them, so fewer than two units give none.
Vector<String> String::bigrams() const {
    const int n_pairs = length() - 1;
    Vector<String> b;
    if (n_pairs <= 0) {
        return b;
    }
    if (b.resize(n_pairs) != OK) {
        return Vector<String>();
    }
    String *w = b.ptrw();
    for (int i = 0; i < n_pairs; i++) {
        w[i] = substr(i, 2);
    }
    return b;
}

// Twice the number of shared pairs divided by the pairs of both texts: "night" and "nacht" have
// four each and share "ht", so 2 * 1 / 8 = 0.25. Equal texts are answered first, which also covers
// short ones; otherwise a text without a pair gives 0 and the division is not reached.
float String::similarity(const String &p_string) const {
    if (operator==(p_string)) {
        return 1.0f;
    }
    if (length() < 2 || p_string.length() < 2) {
        return 0.0f;
    }
    const Vector<String> src_bigrams = bigrams();
    const Vector<String> tgt_bigrams = p_string.bigrams();
    const int src_size = src_bigrams.size();
    const int tgt_size = tgt_bigrams.size();
    // An entry of the other text may serve several of this one's, so the result can pass 1.
    const float sum = src_size + tgt_size;
    float inter = 0;
    for (int i = 0; i < src_size; i++) {
        for (int j = 0; j < tgt_size; j++) {
            if (src_bigrams[i] == tgt_bigrams[j]) {
                inter++;
                break;
            }
        }
    }
    return (2.0f * inter) / sum;
}

// Trimming, padding and reshaping.

String String::strip_edges(bool p_left, bool p_right) const {
    // Units of 32 or below count as blank, so line ends and control characters go as well. The
    // right scan stops at beg, so a text of blanks only comes out empty without the two ends
    // crossing.
    const int len = length();
    int beg = 0;
    int end = len;
    const CharType *c = c_str();
    if (p_left) {
        while (beg < len && c[beg] <= 32) {
            beg++;
        }
    }
    if (p_right) {
        while (end > beg && c[end - 1] <= 32) {
            end--;
        }
    }
    if (beg == 0 && end == len) {
        return *this;
    }
    return substr(beg, end - beg);
}

String String::strip_escapes() const {
    const int len = length();
    const CharType *c = c_str();
    // Removes units below 32 anywhere in the text, not just at its ends, and keeps blanks.
    // Counting first allows an unchanged text to be returned with its block shared and the result
    // to be allocated once.
    int kept = 0;
    for (int i = 0; i < len; i++) {
        kept += c[i] >= 32 ? 1 : 0;
    }
    if (kept == len) {
        return *this;
    }
    String new_string;
    if (kept == 0 || new_string.resize(kept + 1) != OK) {
        return String();
    }
    CharType *dst = new_string.ptrw();
    for (int i = 0; i < len; i++) {
        if (c[i] >= 32) {
            *dst++ = c[i];
        }
    }
    *dst = 0;
    return new_string;
}

// p_chars is a set of characters and not a suffix: "abcab" with "ab" loses 'b', then 'a', and
// stops at 'c', leaving "abc". trim_suffix removes a suffix as a whole.
String String::rstrip(const String &p_chars) const {
    const int len = length();
    const int chars_len = p_chars.length();
    const CharType *chars = p_chars.c_str();
    const CharType *c = c_str();
    int end = len;
    while (end > 0) {
        bool listed = false;
        for (int k = 0; k < chars_len; k++) {
            if (chars[k] == c[end - 1]) {
                listed = true;
                break;
            }
        }
        if (!listed) {
            break;
        }
        end--;
    }
    if (end == len) {
        return *this;
    }
    return substr(0, end);
}

// Takes the blanks before the first line that has text as the common indent and removes as much of
// it from each later line as matches: "  a" followed by "    b" gives "a" and "  b". A line of
// blanks only is reduced to its line end.
String String::dedent() const {
    String new_string;
    String indent;
    bool has_indent = false;
    bool has_text = false;
    int line_start = 0;
    int indent_stop = -1; // where the current line's text is cut from; -1 until known
    const int len = length();
    const CharType *str = c_str();
    for (int i = 0; i < len; i++) {
        const CharType c = str[i];
        if (c == '\n') {
            if (has_text) {
                new_string += substr(indent_stop, i - indent_stop);
            }
            new_string += "\n";
            has_text = false;
            line_start = i + 1;
            indent_stop = -1;
        } else if (!has_text) {
            if (c > 32) {
                has_text = true;
                if (!has_indent) {
                    has_indent = true;
                    indent = substr(line_start, i - line_start);
                    indent_stop = i;
                }
            }
            // Runs along the line until it leaves the indent, either because the indent is used up
            // or because the unit differs. Text differs from any blank in the indent, so by the
            // time a line has text its cutting point is known, which the substr calls rely on.
            if (has_indent && indent_stop < 0) {
                const int j = i - line_start;
                if (j >= indent.length() || c != indent[j]) {
                    indent_stop = i;
                }
            }
        }
    }
    // The last line has no line end to trigger its output, so it is added here.
    if (has_text) {
        new_string += substr(indent_stop, len - indent_stop);
    }
    return new_string;
}

// Turns an identifier into a title: "myValue2D" becomes "my_value_2d", then "my value 2d", then
// "My Value 2d". Acronyms lose their capitals on the way, because everything is lowered first.
String String::capitalize() const {
    const String aux = camelcase_to_underscore(true).replace("_", " ").strip_edges();
    String cap;
    const int slices = aux.get_slice_count(" ");
    for (int i = 0; i < slices; i++) {
        String slice = aux.get_slicec(' ', i);
        // An underscore next to a boundary found by camelcase_to_underscore leaves two blanks in a
        // row and so an empty slice, which has no first unit to raise.
        if (slice.length() == 0) {
            continue;
        }
        slice.set(0, to_upper_char(slice[0]));
        if (i > 0) {
            cap += " ";
        }
        cap += slice;
    }
    return cap;
}

// p_text with p_fill repeated p_times in front or at the end, in one allocation.
static String _padded(const String &p_text, const String &p_fill, int p_times, bool p_front) {
    const int fill_len = p_fill.length();
    if (p_times <= 0 || fill_len == 0) {
        return p_text;
    }
    const int text_len = p_text.length();
    // Computed in 64 bits, as the product can exceed an int. p_times counts copies of the whole
    // fill: two copies of "ab" add four units.
    const int64_t total = (int64_t)text_len + (int64_t)fill_len * p_times;
    ERR_FAIL_COND_V_MSG(total > INT32_MAX - 1, p_text, "Text too long for a String.");
    String ret;
    if (ret.resize((int)total + 1) != OK) {
        return p_text;
    }
    CharType *dst = ret.ptrw();
    if (!p_front) {
        memcpy(dst, p_text.c_str(), text_len * sizeof(CharType));
        dst += text_len;
    }
    for (int i = 0; i < p_times; i++) {
        memcpy(dst, p_fill.c_str(), fill_len * sizeof(CharType));
        dst += fill_len;
    }
    if (p_front) {
        memcpy(dst, p_text.c_str(), text_len * sizeof(CharType));
        dst += text_len;
    }
    *dst = 0;
    return ret;
}

// Brings the text to exactly p_digits decimals: "2" with 3 gives "2.000" and "1.5" gives "1.500".
// With zero or fewer the point goes too. It works on the text alone and does not check that it is
// a number.
String String::pad_decimals(int p_digits) const {
    String s = *this;
    int c = s.find(".");
    if (c == -1) {
        if (p_digits <= 0) {
            return s;
        }
        s += ".";
        c = s.length() - 1;
    } else if (p_digits <= 0) {
        return s.substr(0, c);
    }
    // c is the index of the point, so c + 1 units come before the decimals. For "1.23456" with 2
    // the cut is at 1 + 2 + 1 = 4 units, "1.23".
    const int decimals = s.length() - (c + 1);
    if (decimals > p_digits) {
        return s.substr(0, c + p_digits + 1); // cut, not rounded
    }
    return _padded(s, "0", p_digits - decimals, false);
}

String String::pad_zeros(int p_digits) const {
    // Only the digits before the point count towards p_digits: for "-7.5" with 3, begin is 1 and
    // end is 2, so two zeros are missing and the result is "-007.5". Text without a digit before
    // the point is returned unchanged.
    int end = find(".");
    if (end == -1) {
        end = length();
    }
    if (end == 0) {
        return *this;
    }
    int begin = 0;
    while (begin < end && (operator[](begin) < '0' || operator[](begin) > '9')) {
        begin++;
    }
    if (begin >= end) {
        return *this;
    }
    // Zeros go in front of the first digit, so a sign stays in front of them.
    const int missing = p_digits > end - begin ? p_digits - (end - begin) : 0;
    if (missing == 0) {
        return *this;
    }
    return left(begin) + _padded(substr(begin, length() - begin), "0", missing, true);
}

// Removes the prefix once, if it is there; an empty prefix changes nothing.
String String::trim_prefix(const String &p_prefix) const {
    if (begins_with(p_prefix)) {
        return substr(p_prefix.length(), length() - p_prefix.length());
    }
    return *this;
}

String String::trim_suffix(const String &p_suffix) const {
    if (ends_with(p_suffix)) {
        return substr(0, length() - p_suffix.length());
    }
    return *this;
}

// The fill is repeated once per missing unit, so the result has exactly p_min_length units only
// for a fill of one character. A text that is already long enough is returned unchanged and is not
// cut.
String String::pad_left(int p_min_length, const String &p_character) const {
    return _padded(*this, p_character, p_min_length > length() ? p_min_length - length() : 0, true);
}

String String::pad_right(int p_min_length, const String &p_character) const {
    return _padded(*this, p_character, p_min_length > length() ? p_min_length - length() : 0, false);
}

String String::quoted(const String &p_quote) const {
    return p_quote + *this + p_quote;
}

String String::validate_node_name() const {
    // The list is split at its blanks, one forbidden character each, so a blank itself is not
    // among them and stays in the name. The characters are removed, not replaced, so a name made
    // only of them ends up empty.
    static const char *invalid_character = ". : @ / \" %";
    const Vector<String> chars = String(invalid_character).split(" ");
    String name = *this;
    for (int i = 0; i < chars.size(); i++) {
        name = name.replace(chars[i], "");
    }
    return name;
}

// (end of paths, escapes, tests, trimming)

// -- String: formatting ---------------------------------------------------------------------------

// A width or precision with one more digit; templates with absurd digit runs saturate at the 32-bit
// bounds instead of overflowing. (A width taken from "*" may be negative and keep growing.)
static int _format_add_digit(int p_value, int p_digit) {
    // A negative value grows away from zero: -3 followed by the digit 4 gives -30 - 4 = -34.
    const int64_t value = (int64_t)p_value * 10 + (p_value < 0 ? -p_digit : p_digit);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return (int)value;
}

// The magnitude's digits padded to the width, with the sign at the front (left-justified or
// zero-padded text) or right before the digits (space-padded text).
static String _format_signed(const String &p_digits, bool p_negative, bool p_show_sign, bool p_left_justified,
                             bool p_pad_with_zeros, int p_width) {
    // The sign takes one place of the width. For 7 with width 5 and '+': zero padding gives "0007"
    // and then "+0007"; left-justified it is "+7" with three blanks behind; otherwise the sign
    // goes into "   7" right before the digit.
    const bool with_sign = p_negative || p_show_sign;
    // Zeros behind a number would change its value, so left justification falls back to blanks
    // even when the zero flag is set.
    const String pad = (p_pad_with_zeros && !p_left_justified) ? "0" : " ";
    const int width = with_sign ? p_width - 1 : p_width;
    String text = p_left_justified ? p_digits.pad_right(width, pad) : p_digits.pad_left(width, pad);
    if (!with_sign) {
        return text;
    }
    const String sign = p_negative ? "-" : "+";
    if (p_left_justified || p_pad_with_zeros) {
        return sign + text;
    }
    return text.insert(text.length() - p_digits.length(), sign);
}

static _FORCE_INLINE_ bool _format_is_number(const Variant &p_value) {
    return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::REAL;
}

// The conversion being read; reset by each '%' that opens one.
struct _FormatDirective {
    int min_chars = 0;    // width: text shorter than this is padded
    int min_decimals = 6; // precision of %f
    bool in_decimals = false;
    bool pad_with_zeros = false;
    bool left_justified = false;
    bool show_sign = false;
};

// Each conversion appends its text to r_formatted and answers null, or answers why the value does not
// fit and appends nothing.

static const char *_format_integer(CharType p_conversion, const Variant &p_value, const _FormatDirective &p_spec,
                                   String &r_formatted) {
    // Handles %d, %o, %x and %X. A negative value is printed as a minus and the magnitude in the
    // given base, not as two's complement: -255 with %x gives "-ff".
    if (!_format_is_number(p_value)) {
        return "a number is required";
    }
    const int64_t number = p_value;
    const int base = p_conversion == 'd' ? 10 : (p_conversion == 'o' ? 8 : 16);
    // The magnitude as unsigned, so the lowest int has one too.
    const uint64_t magnitude = number < 0 ? 0 - (uint64_t)number : (uint64_t)number;
    String digits = String::num_uint64(magnitude, base);
    if (p_conversion == 'X') {
        digits = digits.to_upper();
    }
    r_formatted += _format_signed(digits, number < 0, p_spec.show_sign, p_spec.left_justified, p_spec.pad_with_zeros,
                                  p_spec.min_chars);
    return nullptr;
}

static const char *_format_real(const Variant &p_value, const _FormatDirective &p_spec, String &r_formatted) {
    if (!_format_is_number(p_value)) {
        return "a number is required";
    }
    const double number = p_value;
    const bool negative = number < 0;
    // num rounds to at most 16 decimals; pad_decimals then cuts or pads to exactly the precision.
    // The magnitude, so a negative zero (not below zero) gets no sign from num either.
    const String digits = String::num(std::fabs(number), p_spec.min_decimals).pad_decimals(p_spec.min_decimals);
    r_formatted += _format_signed(digits, negative, p_spec.show_sign, p_spec.left_justified, p_spec.pad_with_zeros,
                                  p_spec.min_chars);
    return nullptr;
}

// Pads to the width with blanks, whatever the zero flag says, and does not cut a text that is
// longer.
static void _format_text(const String &p_text, const _FormatDirective &p_spec, String &r_formatted) {
    r_formatted +=
        p_spec.left_justified ? p_text.pad_right(p_spec.min_chars, " ") : p_text.pad_left(p_spec.min_chars, " ");
}

// Accepts a number from 0 to 255 or a text of exactly one unit. Code 0 cannot be stored in a
// String, so it adds only the padding.
static const char *_format_char(const Variant &p_value, const _FormatDirective &p_spec, String &r_formatted) {
    String text;
    if (_format_is_number(p_value)) {
        const int code = p_value;
        if (code < 0) {
            return "unsigned byte integer is lower than maximum";
        }
        if (code > 255) {
            return "unsigned byte integer is greater than maximum";
        }
        if (code > 0) {
            text = String::chr((CharType)code);
        }
    } else if (p_value.get_type() == Variant::STRING && p_value.operator String().length() == 1) {
        text = p_value.operator String();
    } else {
        return "%c requires number or single-character string";
    }
    _format_text(text, p_spec, r_formatted);
    return nullptr;
}

// '*': the width, or the precision after the '.', comes from the value.
static const char *_format_star(const Variant &p_value, _FormatDirective &r_spec) {
    if (!_format_is_number(p_value)) {
        return "* wants number";
    }
    const int size = p_value;
    // in_decimals tells whether the '.' has been read, and so which of the two numbers this value
    // sets. Nothing is printed; the conversion that follows takes the next value.
    if (r_spec.in_decimals) {
        r_spec.min_decimals = size;
    } else {
        r_spec.min_chars = size;
    }
    return nullptr;
}

// One conversion, or '*', applied to the value it takes.
static const char *_format_value(CharType p_conversion, const Variant &p_value, _FormatDirective &r_spec,
                                 String &r_formatted) {
    // The default branch stands for d, o, x and X: sprintf passes only the characters it has
    // already recognised, so nothing else arrives here.
    switch (p_conversion) {
    case 'f':
        return _format_real(p_value, r_spec, r_formatted);
    case 's':
        _format_text(p_value, r_spec, r_formatted);
        return nullptr;
    case 'c':
        return _format_char(p_value, r_spec, r_formatted);
    case '*':
        return _format_star(p_value, r_spec);
    default:
        return _format_integer(p_conversion, p_value, r_spec, r_formatted);
    }
}

// Fills the template held by this String with the given values in order. On failure the returned
// text is the error message and not a partial result, so callers need r_error to tell the two
// apart. The flag is set to true at the start and cleared only at the very end, so that each early
// return reports failure without doing so itself.
String String::sprintf(const Array &p_values, bool *r_error) const {
    bool scratch_error;
    bool &error = r_error ? *r_error : scratch_error;
    error = true;

    String formatted;
    const int value_count = p_values.size();
    int value_index = 0;
    bool in_format = false;
    _FormatDirective directive;

    for (const CharType *c = c_str(); *c; c++) {
        if (!in_format) {
            if (*c == '%') {
                in_format = true;
                // Starts from the defaults again, so that the width or the flags of one conversion
                // do not leak into the next.
                directive = _FormatDirective();
            } else {
                formatted += *c;
            }
            continue;
        }

        switch (*c) {
        case 'd':
        case 'o':
        case 'x':
        case 'X':
        case 'f':
        case 's':
        case 'c':
        case '*': {
            // Each takes the next value.
            if (value_index >= value_count) {
                // The index is checked before the value is read. The opposite case, values left
                // over, can be told only after the whole template has been read.
                return "not enough arguments for format string";
            }
            const char *failure = _format_value(*c, p_values[value_index], directive, formatted);
            if (failure) {
                return failure;
            }
            value_index++;
            // After '*' the same conversion goes on, so the directive is kept: "%*d" with 5 and 42
            // sets the width to 5 and then prints 42 with three blanks before it.
            in_format = *c == '*'; // '*' only sets the width or precision
        } break;
        case '%': {
            // "%%" prints one percent sign and takes no value.
            formatted += '%';
            in_format = false;
        } break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            const int digit = *c - '0';
            // The place of a digit decides its meaning. In "%05d" the 0 comes while the width is
            // still 0 and sets the zero flag, then 5 becomes the width, so 42 prints as "00042".
            // In "%10d" the 0 follows a 1 and makes the width 10. Behind the '.' digits belong to
            // the precision.
            if (directive.in_decimals) {
                directive.min_decimals = _format_add_digit(directive.min_decimals, digit);
            } else if (*c == '0' && directive.min_chars == 0) {
                // A leading zero is the zero-pad flag, not a width digit.
                if (directive.left_justified) {
                    WARN_PRINT("'0' flag ignored with '-' flag in string format");
                } else {
                    directive.pad_with_zeros = true;
                }
            } else {
                directive.min_chars = _format_add_digit(directive.min_chars, digit);
            }
        } break;
        case '.': {
            if (directive.in_decimals) {
                return "too many decimal points in format";
            }
            directive.in_decimals = true;
            // The default of six applies only without a '.': digits are collected from 0, and a
            // point with none behind it means no decimals.
            directive.min_decimals = 0;
        } break;
        case '-': {
            directive.left_justified = true;
        } break;
        case '+': {
            directive.show_sign = true;
        } break;
        default:
            return "unsupported format character";
        }
    }

    // The template ended between a '%' and its conversion character, for example with a single '%'
    // as its last character.
    if (in_format) {
        return "incomplete format";
    }
    // Leftover values are an error and not ignored, so a template and its values have to agree in
    // number, '*' values included.
    if (value_index != value_count) {
        return "not all arguments converted during string formatting";
    }
    error = false;
    return formatted;
}

// (end of formatting)

// -- Free functions -------------------------------------------------------------------------------

bool operator==(const char *p_chr, const String &p_str) {
    return p_str == p_chr;
}

String operator+(const char *p_chr, const String &p_str) {
    String tmp = p_chr;
    tmp += p_str;
    return tmp;
}

// The character is made a String first; a plain addition of a unit and a pointer or number would
// be arithmetic.
String operator+(CharType p_chr, const String &p_str) {
    return (String::chr(p_chr) + p_str);
}

// Numbers

String itos(int64_t p_val) {
    return String::num_int64(p_val);
}

String rtos(double p_val) {
    return String::num(p_val);
}

// 10^(2^i): one multiplication per bit of the decimal exponent.
static const double _strtod_powers_of_10[] = {10., 100., 1.0e4, 1.0e8, 1.0e16, 1.0e32, 1.0e64, 1.0e128, 1.0e256};

template <class C> static double built_in_strtod(const C *p_string, const C **r_end) {
    // Nine table entries give the powers 1 to 256, and all of them together reach 1 + 2 + ... +
    // 256 = 511. A larger exponent would read past the table, so it is held to this limit below.
    static const int max_exponent = 511; // 2^9 - 1: the table's reach
    static const int max_mantissa_digits = 18;

    const C *p = p_string;
    while (*p == ' ' || *p == '\t' || *p == '\n') {
        p++;
    }
    bool sign = false;
    if (*p == '-') {
        sign = true;
        p++;
    } else if (*p == '+') {
        p++;
    }

    // The mantissa: digits with at most one '.', counted together.
    int dec_pt = -1;
    int mant_size = 0;
    // Counts the mantissa without converting it. For "12.5" dec_pt becomes 2 and mant_size 4 with
    // the point, then 3 without it; p goes back by the count that still includes the point.
    for (;; mant_size++) {
        const C c = *p;
        if (!(c >= '0' && c <= '9')) {
            if (c != '.' || dec_pt >= 0) {
                break;
            }
            dec_pt = mant_size;
        }
        p++;
    }
    const C *p_exp = p;
    p -= mant_size;
    if (dec_pt < 0) {
        dec_pt = mant_size;
    } else {
        mant_size -= 1; // the dot is no digit
    }
    int64_t frac_exp;
    // Digits beyond the eighteenth are dropped and made up for in the exponent: a whole number of
    // 20 digits keeps 18 and gets the exponent 20 - 18 = 2. For "12.5" it is 2 - 3 = -1, so 125 is
    // later divided by 10.
    if (mant_size > max_mantissa_digits) {
        frac_exp = (int64_t)dec_pt - max_mantissa_digits;
        mant_size = max_mantissa_digits;
    } else {
        frac_exp = (int64_t)dec_pt - mant_size;
    }

    double fraction = 0.0;
    if (mant_size == 0) {
        p = p_string; // nothing read, not even the blanks or the sign
    } else {
        // Nine digits per integer keep both exact.
        int frac1 = 0;
        // The leading digits beyond nine go into frac1 and the last nine into frac2; twelve digits
        // split into three and nine. Each part is below 10^9 and fits an int. The point is stepped
        // over wherever it turns up.
        for (; mant_size > 9; mant_size--) {
            C c = *p++;
            if (c == '.') {
                c = *p++;
            }
            frac1 = 10 * frac1 + (int)(c - '0');
        }
        int frac2 = 0;
        for (; mant_size > 0; mant_size--) {
            C c = *p++;
            if (c == '.') {
                c = *p++;
            }
            frac2 = 10 * frac2 + (int)(c - '0');
        }
        fraction = (1.0e9 * frac1) + frac2;

        p = p_exp;
        int64_t exp = 0;
        bool exp_sign = false;
        if (*p == 'E' || *p == 'e') {
            p++;
            if (*p == '-') {
                exp_sign = true;
                p++;
            } else if (*p == '+') {
                p++;
            }
            // Returning to p_exp makes r_end point at the letter, so "2em" reads as 2 with "em"
            // left for the caller.
            if (!(*p >= '0' && *p <= '9')) {
                p = p_exp; // a bare exponent letter is not part of the number
            } else {
                while (*p >= '0' && *p <= '9') {
                    // Past any mantissa position the value only has to stay far above the limit.
                    if (exp < ((int64_t)1 << 40)) {
                        exp = exp * 10 + (int64_t)(*p - '0');
                    }
                    p++;
                }
            }
        }
        // Combines the written exponent with the shift from the point and the dropped digits:
        // "12.5e3" has -1 + 3 = 2, and 125 * 100 = 12500.
        exp = exp_sign ? frac_exp - exp : frac_exp + exp;

        bool divide = false;
        if (exp < 0) {
            divide = true;
            exp = -exp;
        }
        if (exp > max_exponent) {
            exp = max_exponent;
            WARN_PRINT("Exponent too high");
        }
        double dbl_exp = 1.0;
        // Each set bit of the exponent multiplies in its table entry: 5 is binary 101, so 10 and
        // 10^4 make 10^5. The loop ends when no bits are left, at most nine rounds after the
        // clamp.
        for (const double *d = _strtod_powers_of_10; exp != 0; exp >>= 1, d++) {
            if (exp & 1) {
                dbl_exp *= *d;
            }
        }
        // A negative exponent divides by a positive power and does not multiply by a fraction,
        // because powers such as 0.1 have no exact binary form: 125 / 10 gives exactly 12.5.
        if (divide) {
            fraction /= dbl_exp;
        } else {
            fraction *= dbl_exp;
        }
    }

    // Receives the first unread character, or the very start of the text if no digit was found,
    // which lets a caller tell "0" from text that is no number.
    if (r_end) {
        *r_end = p;
    }
    return sign ? -fraction : fraction;
}

double built_in_strtod(const CharType *p_string, const CharType **r_end) {
    return built_in_strtod<CharType>(p_string, r_end);
}

// The 8-bit form takes the same route through the template without an end pointer, so both widths
// parse by the same rules.
double built_in_strtod(const char *p_string) {
    return built_in_strtod<char>(p_string, nullptr);
}
