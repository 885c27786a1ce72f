#ifndef VEXEL_USTRING_H
#define VEXEL_USTRING_H

// String: the engine's text type, shared copy-on-write storage of 32-bit code units ending in a 0
// that size() counts; the empty String has no storage. CharString: the byte string (UTF-8 or ASCII),
// null-terminated the same way.
//
// Text operations return new values, count positions in code units from 0, answer -1 when nothing is
// found and treat out-of-range positions and empty arguments as empty results. 8-bit text is widened
// byte by byte as Latin-1 (zero-extended); UTF-8 must go through parse_utf8.
//
// Sections of this header:
//   CharString
//   String: storage, construction, comparison, hashing
//   String: encodings
//   String: numbers and digests
//   String: search, slicing and editing
//   String: paths, escapes, tests, trimming
//   Free functions

#include "core/cowdata.h"
#include "core/typedefs.h"
#include "core/vector.h"

// -- CharString -----------------------------------------------------------------------------------

class CharString {
    CowData<char> _cowdata;
    static const char _null;

public:
    _FORCE_INLINE_ char *ptrw() { return _cowdata.ptrw(); }
    _FORCE_INLINE_ const char *ptr() const { return _cowdata.ptr(); }
    _FORCE_INLINE_ int size() const { return _cowdata.size(); }
    Error resize(int p_size) { return _cowdata.resize(p_size); }

    _FORCE_INLINE_ char get(int p_index) const { return _cowdata.get(p_index); }
    _FORCE_INLINE_ void set(int p_index, const char &p_elem) { _cowdata.set(p_index, p_elem); }
    _FORCE_INLINE_ const char &operator[](int p_index) const {
        if (unlikely(p_index == _cowdata.size())) {
            return _null;
        }
        return _cowdata.get(p_index);
    }

    _FORCE_INLINE_ CharString() {}
    _FORCE_INLINE_ CharString(const CharString &p_str) { _cowdata._ref(p_str._cowdata); }
    _FORCE_INLINE_ CharString &operator=(const CharString &p_str) {
        _cowdata._ref(p_str._cowdata);
        return *this;
    }
    _FORCE_INLINE_ CharString(const char *p_cstr) { copy_from(p_cstr); }

    CharString &operator=(const char *p_cstr);
    bool operator<(const CharString &p_right) const;
    bool operator==(const CharString &p_right) const;
    CharString &operator+=(char p_char);
    int length() const { return size() ? size() - 1 : 0; }
    // Pointer to the bytes, or to a static "" when empty.
    const char *get_data() const;
    operator const char *() const { return get_data(); }

protected:
    void copy_from(const char *p_cstr);
};

typedef CharString CharProxy;

struct StrRange {
    const CharType *c_str;
    int len;

    StrRange(const CharType *p_c_str = nullptr, int p_len = 0) : c_str(p_c_str), len(p_len) {}
};

// -- String ---------------------------------------------------------------------------------------

class String {
    CowData<CharType> _cowdata;
    static const CharType _null;

    void copy_from(const char *p_cstr);
    void copy_from(const CharType *p_cstr, const int p_clip_to = -1);
    void copy_from(const CharType &p_char);
    void copy_from_unchecked(const CharType *p_char, const int p_length);

public:
    enum {
        npos = -1 ///< for "some" compatibility with std::string (npos is a huge value in std::string)
    };

    _FORCE_INLINE_ CharType *ptrw() { return _cowdata.ptrw(); }
    _FORCE_INLINE_ const CharType *ptr() const { return _cowdata.ptr(); }

    void remove(int p_index) { _cowdata.remove(p_index); }
    _FORCE_INLINE_ void clear() { resize(0); }

    _FORCE_INLINE_ CharType get(int p_index) const { return _cowdata.get(p_index); }
    _FORCE_INLINE_ void set(int p_index, const CharType &p_elem) { _cowdata.set(p_index, p_elem); }
    _FORCE_INLINE_ int size() const { return _cowdata.size(); }
    Error resize(int p_size) { return _cowdata.resize(p_size); }

    // Reading at index size() yields 0 without touching the storage.
    _FORCE_INLINE_ const CharType &operator[](int p_index) const {
        if (unlikely(p_index == _cowdata.size())) {
            return _null;
        }
        return _cowdata.get(p_index);
    }

    bool operator==(const String &p_str) const;
    bool operator!=(const String &p_str) const;
    String operator+(const String &p_str) const;

    String &operator+=(const String &);
    String &operator+=(CharType p_char);
    String &operator+=(const char *p_str);
    String &operator+=(const CharType *p_str);

    void operator=(const char *p_str);
    void operator=(const CharType *p_str);

    bool operator==(const char *p_str) const;
    bool operator==(const CharType *p_str) const;
    bool operator==(const StrRange &p_str_range) const;

    bool operator!=(const char *p_str) const;
    bool operator!=(const CharType *p_str) const;
    bool operator<(const CharType *p_str) const;
    bool operator<(const char *p_str) const;
    bool operator<(const String &p_str) const;
    bool operator<=(const String &p_str) const;
    bool operator>(const String &p_str) const;
    bool operator>=(const String &p_str) const;

    // Pointer to the code units, or to a static 0 when empty. Valid until the next write.
    const CharType *c_str() const;

    // Length in code units, not counting the terminator.
    int length() const {
        int s = size();
        return s ? (s - 1) : 0; // length does not include zero
    }
    bool empty() const { return length() == 0; }

    static String chr(CharType p_char);

    // djb2 over the code units (bits taken as unsigned); the empty String hashes to 5381.
    uint32_t hash() const;
    uint64_t hash64() const;
    static uint32_t hash(const CharType *p_cstr, int p_len);
    static uint32_t hash(const CharType *p_cstr);
    static uint32_t hash(const char *p_cstr, int p_len);
    static uint32_t hash(const char *p_cstr);

    // -- Encodings --------------------------------------------------------------------------------

    CharString ascii(bool p_allow_extended = false) const;
    CharString utf8() const;
    // Replaces the contents with the decoded text. True when the input was rejected.
    bool parse_utf8(const char *p_utf8, int p_len = -1);
    static String utf8(const char *p_utf8, int p_len = -1);
    // (end of encodings)

    // -- Numbers ----------------------------------------------------------------------------------

    static String num_int64(int64_t p_num, int base = 10, bool capitalize_hex = false);
    // (end of numbers and digests)

    // -- Search, slicing and editing --------------------------------------------------------------

    // Shares the storage when the whole String is asked for.
    String substr(int p_from, int p_chars = -1) const;
    // (end of search, slicing and editing)

    // -- Paths, escapes, tests, trimming ----------------------------------------------------------

    // (end of paths, escapes, tests, trimming)

    // -- Construction -----------------------------------------------------------------------------

    /**
     * The constructors must not depend on other overloads
     */
    _FORCE_INLINE_ String() {}
    _FORCE_INLINE_ String(const String &p_str) { _cowdata._ref(p_str._cowdata); }
    String &operator=(const String &p_str) {
        _cowdata._ref(p_str._cowdata);
        return *this;
    }

    String(const char *p_str);
    String(const CharType *p_str, int p_clip_to_len = -1);
    String(const StrRange &p_range);
};

// -- Free functions -------------------------------------------------------------------------------

bool operator==(const char *p_chr, const String &p_str);

String operator+(const char *p_chr, const String &p_str);
String operator+(CharType p_chr, const String &p_str);

String itos(int64_t p_val);

#endif // VEXEL_USTRING_H
