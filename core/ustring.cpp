/*
 * Builds, compares, hashes and converts text kept in copy-on-write blocks that end in a 0. Text
 * from raw pointers enters through the copy_from family, which measures the source, resizes to its
 * length plus one for the terminator, and only then takes ptrw() and writes, since a resize can
 * fail or move the block. 8-bit text is widened byte by byte, while UTF-8 is decoded into a
 * separate Vector and copied in only once the whole input is accepted. Readers use c_str() or
 * get_data(), which give a terminated pointer even for empty text, so they need no null check on
 * their own storage.
 */
#include "core/ustring.h"

#include <cstdio>

#include "core/print_string.h"

// Sections of this file follow the header: CharString; storage, construction, comparison and
// hashing; encodings; numbers and digests; search, slicing and editing; paths, escapes, tests,
// trimming.

// Latin-1 widening: a byte is a code unit 0-255, never negative.
static _FORCE_INLINE_ CharType _widen(char p_c) {
    // The step through uint8_t matters where char is signed: byte 0xE9 would otherwise sign-extend
    // to 0xFFFFFFE9 instead of becoming 0xE9.
    return (CharType)(uint8_t)p_c;
}

// -- CharString -----------------------------------------------------------------------------------

const char CharString::_null = 0;

bool CharString::operator<(const CharString &p_right) const {
    // Empty text sorts before all non-empty text and is not less than another empty one. Past this
    // point strcmp decides by unsigned byte value and stops at the first 0, unlike operator==,
    // which compares the full length.
    if (length() == 0) {
        return p_right.length() != 0;
    }
    return strcmp(get_data(), p_right.get_data()) < 0;
}

bool CharString::operator==(const CharString &p_right) const {
    if (length() != p_right.length()) {
        return false;
    }
    // The length test comes first because an empty CharString may have no storage to hand to
    // memcmp.
    return length() == 0 || memcmp(ptr(), p_right.ptr(), length()) == 0;
}

CharString &CharString::operator+=(char p_char) {
    const int lhs_len = length();
    // One slot for the new byte and one for the terminator: "abc" has size 4, grows to 5, and the
    // old terminator at index 3 is overwritten. From an empty string the size goes from 0 to 2.
    if (resize(lhs_len + 2) != OK) {
        return *this;
    }
    char *dst = ptrw();
    dst[lhs_len] = p_char;
    dst[lhs_len + 1] = 0;
    return *this;
}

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

void CharString::copy_from(const char *p_cstr) {
    if (!p_cstr) {
        resize(0);
        return;
    }
    // Null and "" both end as no storage at all, so a block is held only when there is at least
    // one byte of text.
    size_t len = strlen(p_cstr);
    if (len == 0) {
        resize(0);
        return;
    }
    // CowData sizes are int. The longest length let through is INT32_MAX - 1, so adding the
    // terminator still fits.
    ERR_FAIL_COND_MSG(len > (size_t)INT32_MAX - 1, "Text too long for a CharString.");
    if (resize((int)len + 1) != OK) {
        return;
    }
    // Copying len + 1 bytes brings the source's terminator along.
    memcpy(ptrw(), p_cstr, len + 1);
}

// -- String: storage, construction, comparison, hashing -------------------------------------------

const CharType String::_null = 0;

void String::copy_from(const char *p_cstr) {
    if (!p_cstr) {
        resize(0);
        return;
    }
    const size_t len = strlen(p_cstr);
    if (len == 0) {
        resize(0);
        return;
    }
    ERR_FAIL_COND_MSG(len > (size_t)INT32_MAX - 1, "Text too long for a String.");
    if (resize((int)len + 1) != OK) {
        return; // out of memory: left as it was, already reported
    }
    CharType *dst = ptrw();
    // The bound is inclusive so that the source's terminator is widened and stored too.
    for (size_t i = 0; i <= len; i++) {
        dst[i] = _widen(p_cstr[i]);
    }
}

void String::copy_from(const CharType *p_cstr, const int p_clip_to) {
    if (!p_cstr) {
        resize(0);
        return;
    }
    int len = 0;
    const CharType *ptr = p_cstr;
    // The count is tested before the unit is read, so a clipped source needs no terminator: with a
    // clip of 3 on "abcd", len reaches 3 and the fourth unit is never read. A negative clip means
    // read up to the 0, and a 0 found earlier ends the text whatever the clip.
    while ((p_clip_to < 0 || len < p_clip_to) && *(ptr++) != 0) {
        len++;
    }
    if (len == 0) {
        resize(0);
        return;
    }
    copy_from_unchecked(p_cstr, len);
}

// p_char != nullptr, p_length > 0, and p_char holds no 0 in its first p_length units.
void String::copy_from_unchecked(const CharType *p_char, const int p_length) {
    if (resize(p_length + 1) != OK) {
        return;
    }
    CharType *dst = ptrw();
    memcpy(dst, p_char, p_length * sizeof(CharType));
    dst[p_length] = 0;
}

void String::copy_from(const CharType &p_char) {
    // A 0 unit is the terminator, so it gives the empty String rather than a one-unit text.
    if (p_char == 0) {
        resize(0);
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

String::String(const StrRange &p_range) {
    // A null range leaves the new String empty. Otherwise the range's length acts as the clip, so
    // a 0 inside the range ends the text early.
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

const CharType *String::c_str() const {
    // With no storage the address of the static 0 is returned, so callers can scan for the
    // terminator without a null check.
    return size() ? &operator[](0) : &_null;
}

String String::operator+(const String &p_str) const {
    // The copy shares this String's block until += writes to it, so the left operand is left
    // untouched.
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
    const int lhs_len = length();
    if (resize(lhs_len + p_str.size()) != OK) {
        return *this;
    }
    // Copy with the other's terminator; p_str may be this very String, so read through its own block.
    const CharType *src = p_str.c_str();
    CharType *dst = ptrw();
    memmove(dst + lhs_len, src, p_str.size() * sizeof(CharType));
    return *this;
}

String &String::operator+=(const CharType *p_str) {
    *this += String(p_str);
    // The text was first copied into a temporary String, so p_str may point into this String's own
    // block, and null or empty text appends nothing.
    return *this;
}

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
    // The limit leaves room for both lengths and the terminator in an int. Subtracting on the
    // right-hand side keeps the check itself from overflowing.
    ERR_FAIL_COND_V_MSG(rhs_len > (size_t)(INT32_MAX - 1 - lhs_len), *this, "Text too long for a String.");
    if (resize(lhs_len + (int)rhs_len + 1) != OK) {
        return *this;
    }
    // The pointer is taken after the resize, which may have moved the block. Writing starts on the
    // old terminator, and the inclusive loop below stores the new one.
    CharType *dst = ptrw() + lhs_len;
    for (size_t i = 0; i <= rhs_len; i++) {
        dst[i] = _widen(p_str[i]);
    }
    return *this;
}

bool String::operator==(const char *p_str) const {
    // Null compares equal to empty text, here and in the CharType overload.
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

bool String::operator==(const StrRange &p_str_range) const {
    int len = p_str_range.len;
    if (length() != len) {
        return false;
    }
    // Lengths already match here, so this also covers an empty range with a null pointer, before
    // memcmp would see it.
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
    // Two Strings of equal length on one shared block must hold the same text, which makes
    // comparing copies cheap.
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

bool String::operator<(const CharType *p_str) const {
    // An empty left side is less than any non-empty text; null counts as empty on the right.
    if (empty()) {
        return p_str && p_str[0] != 0;
    }
    const CharType *this_str = c_str();
    if (!p_str) {
        return false;
    }
    // Units are compared by numeric value, with no locale or case rules. The end tests come before
    // the value tests, so a shorter text sorts ahead of a longer one that starts with it: "ab" <
    // "abc".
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
    // c_str() is terminated even for an empty String, so the pointer overload needs no special
    // case here. It stops at the first 0, whereas equality compares the full length.
    return operator<(p_str.c_str());
}

bool String::operator<=(const String &p_str) const {
    return (*this < p_str) || (*this == p_str);
}

bool String::operator>(const String &p_str) const {
    return p_str < *this;
}

bool String::operator>=(const String &p_str) const {
    return !(*this < p_str);
}

uint32_t String::hash(const CharType *p_cstr, int p_len) {
    uint32_t hashv = 5381;
    for (int i = 0; i < p_len; i++) {
        // Wraps modulo 2^32 by unsigned arithmetic. For "a" the result is 5381 * 33 + 97 = 177670.
        // The overloads must keep the same seed and step, or equal text would hash differently
        // depending on its form.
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

uint32_t String::hash(const char *p_cstr) {
    uint32_t hashv = 5381;
    uint32_t c;
    // Reading through uint8_t keeps bytes of 0x80 and above from sign-extending, which would break
    // the match with the widened String's hash.
    while ((c = (uint8_t)*p_cstr++)) {
        hashv = ((hashv << 5) + hashv) + c;
    }
    return hashv;
}

uint32_t String::hash() const {
    // Passes the length, so a 0 inside the text is hashed too; hash64() below stops at the first
    // 0.
    return hash(c_str(), length());
}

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
    if (!length()) {
        return CharString();
    }
    CharString cs;
    if (cs.resize(size()) != OK) {
        return CharString();
    }
    char *dst = cs.ptrw();
    // Runs to size(), not length(), so the terminator is copied as well. The cast keeps the low 8
    // bits of each unit, so units 0-255 keep their byte value.
    for (int i = 0; i < size(); i++) {
        dst[i] = (char)operator[](i);
    }
    return cs;
}

String String::utf8(const char *p_utf8, int p_len) {
    String ret;
    ret.parse_utf8(p_utf8, p_len);
    return ret;
}

// Provisional encoder/decoder: strict UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool String::parse_utf8(const char *p_utf8, int p_len) {
    // Clearing first means that a rejected input leaves the String empty, since decoded units stay
    // in out until the end.
    clear();
    if (!p_utf8) {
        return true;
    }
    Vector<CharType> out;
    const uint8_t *s = (const uint8_t *)p_utf8;
    int i = 0;
    // A negative p_len means terminated input; with a length given, a 0 byte still ends the text.
    while ((p_len < 0 || i < p_len) && s[i]) {
        uint32_t c = s[i];
        int extra = 0;
        uint32_t min = 0;
        if (c < 0x80) {
            extra = 0;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            c &= 0x1F;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            c &= 0x0F;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            c &= 0x07;
            min = 0x10000;
        } else {
            // Reached by a stray continuation byte (0x80-0xBF) or a lead byte of 0xF8 and above.
            return true;
        }
        for (int k = 1; k <= extra; k++) {
            // A sequence cut off by p_len is rejected before the missing byte is read. In
            // terminated input the 0 fails the continuation test, so reading stops there as well.
            if ((p_len >= 0 && i + k >= p_len) || (s[i + k] & 0xC0) != 0x80) {
                return true;
            }
            // Each continuation byte adds six bits. For E2 82 AC the lead leaves 0x2, then 0x82,
            // then 0x20AC.
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // min is the smallest value that needs this many bytes, so C0 AF, which decodes to 0x2F,
        // is refused as overlong.
        if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            return true;
        }
        out.push_back((CharType)c);
        i += extra + 1;
    }
    // copy_from_unchecked needs a positive length; for empty input the cleared String is already
    // the result.
    if (out.size()) {
        copy_from_unchecked(out.ptr(), out.size());
    }
    return false;
}

CharString String::utf8() const {
    int l = length();
    if (!l) {
        return CharString();
    }
    const CharType *d = c_str();
    // This pass counts the bytes and the second writes them without bounds checks, so the ranges
    // in both must stay identical.
    int fl = 0;
    for (int i = 0; i < l; i++) {
        uint32_t c = (uint32_t)d[i];
        if (c <= 0x7f) {
            fl += 1;
        } else if (c <= 0x7ff) {
            fl += 2;
        } else if (c <= 0xffff) {
            fl += 3;
        } else {
            fl += 4;
        }
    }
    CharString utf8s;
    if (utf8s.resize(fl + 1) != OK) {
        return CharString();
    }
    uint8_t *cdst = (uint8_t *)utf8s.ptrw();
    for (int i = 0; i < l; i++) {
        // For 0x20AC the three-byte branch writes 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C, that is
        // E2 82 AC.
        uint32_t c = (uint32_t)d[i];
        if (c <= 0x7f) {
            *cdst++ = c;
        } else if (c <= 0x7ff) {
            *cdst++ = 0xC0 | (c >> 6);
            *cdst++ = 0x80 | (c & 0x3F);
        } else if (c <= 0xffff) {
            *cdst++ = 0xE0 | (c >> 12);
            *cdst++ = 0x80 | ((c >> 6) & 0x3F);
            *cdst++ = 0x80 | (c & 0x3F);
        } else {
            *cdst++ = 0xF0 | ((c >> 18) & 0x07);
            *cdst++ = 0x80 | ((c >> 12) & 0x3F);
            *cdst++ = 0x80 | ((c >> 6) & 0x3F);
            *cdst++ = 0x80 | (c & 0x3F);
        }
    }
    *cdst = 0;
    return utf8s;
}

// (end of encodings)

// -- String: numbers and digests ------------------------------------------------------------------

String String::num_int64(int64_t p_num, int base, bool capitalize_hex) {
    bool sign = p_num < 0;
    // Work on the magnitude as unsigned so the lowest value does not overflow.
    uint64_t n = sign ? (uint64_t)0 - (uint64_t)p_num : (uint64_t)p_num;
    // The longest result is 64 binary digits, a sign and the terminator, 66 units in all. base
    // must be at least 2, and up to 36 the digits stay within 0-9 and the letters.
    CharType buf[72];
    int pos = 71;
    buf[pos] = 0;
    // Digits come out lowest first, so the buffer is filled from its end backwards. -255 in base
    // 16 stores 'f', 'f', then '-', giving "-ff". Testing n after the body makes 0 yield "0".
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

// (end of numbers and digests)

// -- String: search, slicing and editing ----------------------------------------------------------

String String::substr(int p_from, int p_chars) const {
    // -1 asks for everything from p_from on: for "hello" and 3 that is 5 - 3 = 2 units, "lo". A
    // p_from outside the text is caught by the next test.
    if (p_chars == -1) {
        p_chars = length() - p_from;
    }
    if (empty() || p_from < 0 || p_from >= length() || p_chars <= 0) {
        return "";
    }
    if ((p_from + p_chars) > length()) {
        p_chars = length() - p_from;
    }
    if (p_from == 0 && p_chars >= length()) {
        return String(*this);
    }
    String s;
    // A part cannot share the block, because its terminator would have to sit inside the original
    // text, so it gets storage of its own.
    s.copy_from_unchecked(&c_str()[p_from], p_chars);
    return s;
}

// (end of search, slicing and editing)

// -- String: paths, escapes, tests, trimming ------------------------------------------------------

// (end of paths, escapes, tests, trimming)

// -- Free functions -------------------------------------------------------------------------------

bool operator==(const char *p_chr, const String &p_str) {
    return p_str == p_chr;
}

String operator+(const char *p_chr, const String &p_str) {
    String tmp = p_chr;
    tmp += p_str;
    return tmp;
}

String operator+(CharType p_chr, const String &p_str) {
    // chr() of 0 is empty, so adding a 0 unit gives just p_str.
    return (String::chr(p_chr) + p_str);
}

String itos(int64_t p_val) {
    return String::num_int64(p_val);
}
