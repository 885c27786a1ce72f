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
//   String: formatting
//   Free functions

#include "core/templates/cowdata.h"
#include "core/typedefs.h"
#include "core/templates/vector.h"

class Array;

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
    _FORCE_INLINE_ CharString(CharString &&p_str) noexcept : _cowdata(std::move(p_str._cowdata)) {}
    _FORCE_INLINE_ CharString &operator=(CharString &&p_str) noexcept {
        _cowdata = std::move(p_str._cowdata);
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
    _FORCE_INLINE_ void clear() { (void)resize(0); } // emptying frees and never fails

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
    _FORCE_INLINE_ const CharType *c_str() const { return size() ? _cowdata.ptr() : &_null; }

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

    // Each code unit cut to its low 8 bits, no encoding and no replacement character. The flag is
    // accepted for callers that pass it and changes nothing.
    CharString ascii(bool p_allow_extended = false) const;
    // UTF-8 bytes. A surrogate pair becomes its code point; an unpaired surrogate becomes a space; a
    // negative code unit is dropped.
    CharString utf8() const;
    // Replaces the contents with the decoded text (a leading byte-order mark skipped; decoding stops
    // at a zero byte or after p_len bytes, p_len < 0 meaning up to the zero byte). True when the input
    // was rejected: overlong forms, surrogates, values above U+10FFFF, bad or missing continuation
    // bytes. A rejected input prints one "Unicode error: " line and leaves the String as it was.
    bool parse_utf8(const char *p_utf8, int p_len = -1);
    static String utf8(const char *p_utf8, int p_len = -1); // rejected input gives the empty String
    static String from_utf8(const char *p_utf8);

    // Case, by the engine's own fixed tables (core/ucaps.h); code units without a pair map to
    // themselves.
    static CharType to_upper_char(CharType p_char);
    static CharType to_lower_char(CharType p_char);
    // Share the storage when nothing changes.
    String to_upper() const;
    String to_lower() const;
    // -1, 0 or 1, comparing upper cases.
    signed char nocasecmp_to(const String &p_str) const;
    // As nocasecmp_to, but digit runs compare by value and names starting with '.' sort first.
    signed char naturalnocasecmp_to(const String &p_str) const;
    // (end of encodings)

    // -- Numbers ----------------------------------------------------------------------------------

    // Decimal parsers. The digits before the first '.' count; other code units are skipped and a '-'
    // met while the value is still 0 flips the sign. Out of range: a report and the type's limit.
    int to_int() const;
    int64_t to_int64() const;
    // Bytes up to p_len (p_len < 0: up to the first '.' or the end); spaces are skipped, any other
    // non-digit ends the number.
    static int to_int(const char *p_str, int p_len = -1);
    // Code units up to p_len (p_len < 0: up to the end): text before the number is skipped, an optional
    // sign starts it, the first non-digit ends it.
    static int64_t to_int(const CharType *p_str, int p_len = -1);
    // "0x1F", "-0x10" (with the prefix) or "1f" (without); bad text reports and gives 0.
    int hex_to_int(bool p_with_prefix = true) const;
    int64_t hex_to_int64(bool p_with_prefix = true) const;
    int64_t bin_to_int64(bool p_with_prefix = true) const; // "0b101"
    // Decimal text by built_in_strtod; the empty String gives 0.
    double to_double() const;
    float to_float() const; // to_double narrowed to single precision

    // printf "%lf" / "%.<n>lf" (decimals clamped to 16), trailing zeros and a bare '.' removed;
    // "nan" for NaN.
    static String num(double p_num, int p_decimals = -1);
    static String num_scientific(double p_num); // "%lg"; "nan" for NaN
    // Always with a decimal part: up to 6 decimals found by the value itself when p_decimals < 0
    // ("3.0", "0.25"), else exactly p_decimals of printf "%.*lf" (clamped to 16).
    static String num_real(double p_num, int p_decimals = -1);
    static String num_int64(int64_t p_num, int base = 10, bool capitalize_hex = false);

    // Digests of the UTF-8 bytes; the text forms are lower-case hexadecimal.
    String md5_text() const;
    String sha1_text() const;
    String sha256_text() const;
    Vector<uint8_t> md5_buffer() const;
    Vector<uint8_t> sha1_buffer() const;
    Vector<uint8_t> sha256_buffer() const;
    // (end of numbers and digests)

    // -- Search, slicing and editing --------------------------------------------------------------

    // Shares the storage when the whole String is asked for.
    String substr(int p_from, int p_chars = -1) const;
    // Part p_slice (from 0) between occurrences of p_splitter; empty past the last part. A splitter
    // of 0 never matches.
    String get_slicec(CharType p_splitter, int p_slice) const;
    // As get_slicec with a String delimiter, but the whole String when the delimiter never occurs;
    // empty for an empty String or delimiter.
    String get_slice(const String &p_splitter, int p_slice) const;
    // 1 + the non-overlapping occurrences; 0 for an empty String or delimiter.
    int get_slice_count(const String &p_splitter) const;
    // Words: maximal runs of code units above 32 (signed).
    Vector<String> split_spaces() const;
    // The parts with this String between them.
    String join(const Vector<String> &p_parts) const;
    // "CamelCase" -> "camel_case", "XMLParser" -> "xml_parser", "Vector2D" -> "vector_2d".
    String camelcase_to_underscore(bool p_lowercase = true) const;

    // Searches answer -1 for a negative start, an empty pattern (String forms) or an empty String.
    int find(const String &p_str, int p_from = 0) const;
    // Byte pattern, each byte widened as Latin-1. An empty pattern matches at p_from (0..length) of a
    // non-empty String.
    int find(const char *p_str, int p_from = 0) const;
    int findn(const String &p_str, int p_from = 0) const; // ignoring case
    // Last match starting at or before p_from; a negative or too large p_from searches from the end.
    int rfind(const String &p_str, int p_from = -1) const;
    int rfindn(const String &p_str, int p_from = -1) const; // ignoring case
    // First position at which any key matches, keys tried in order at each position (an empty key
    // matches at once). r_key, when given, receives the matching key's index (after a miss, that of
    // the key tried last).
    int find_any(const Vector<String> &p_keys, int p_from = 0, int *r_key = nullptr) const;
    // Non-overlapping occurrences in [p_from, p_to); p_to 0 means the end.
    int count(const String &p_string, int p_from = 0, int p_to = 0) const;
    int countn(const String &p_string, int p_from = 0, int p_to = 0) const;

    bool begins_with(const String &p_string) const; // an empty prefix is true, also on an empty String
    bool begins_with(const char *p_string) const;   // false on an empty String, even for ""
    bool ends_with(const String &p_string) const;
    bool is_quoted() const;

    // Parts between delimiters from the left. With p_maxsplit > 0 the part after that many parts is
    // the whole rest. An empty delimiter never matches: the whole String is the one part.
    Vector<String> split(const String &p_splitter, bool p_allow_empty = true, int p_maxsplit = 0) const;
    // As split, counting parts from the right; parts come back in text order.
    Vector<String> rsplit(const String &p_splitter, bool p_allow_empty = true, int p_maxsplit = 0) const;
    // Each part read as an integer (clamped to 32 bits).
    Vector<int> split_ints(const String &p_splitter, bool p_allow_empty = true) const;
    // Split at any of several delimiters; empty delimiters are ignored.
    Vector<int> split_ints_mk(const Vector<String> &p_splitters, bool p_allow_empty = true) const;

    // A negative position returns the String unchanged; one past the end appends.
    String insert(int p_at_pos, const String &p_string) const;
    // Removes the code units of [p_pos, p_pos + p_chars) that lie inside the String; in place.
    void erase(int p_pos, int p_chars);
    String left(int p_pos) const;  // the first p_pos code units
    String right(int p_pos) const; // the code units from p_pos on
    // The code unit at p_idx; outside the text it reports and answers 0.
    CharType ord_at(int p_idx) const;

    // Every non-overlapping match, left to right; the same storage comes back when nothing matched.
    String replace(const String &p_key, const String &p_with) const;
    String replace(const char *p_key, const char *p_with) const;
    String replacen(const String &p_key, const String &p_with) const; // ignoring case
    String replace_first(const String &p_key, const String &p_with) const;

    // Splits "scheme://user@host:port/path". The scheme keeps its "://"; scheme and host come back in
    // lower case; port is 0 when absent. ERR_INVALID_PARAMETER for a missing host, an unclosed "[",
    // an unbracketed IPv6 host or a port outside 1..65535; the outputs then keep what was found.
    Error parse_url(String &r_scheme, String &r_host, int &r_port, String &r_path) const;
    // Unsigned digits in base 2 to 36, letters in lower case; another base is refused with a report.
    static String num_uint64(uint64_t p_num, int p_base = 10);
    // Two lower-case hexadecimal digits per byte, high half first (digests compare in this form).
    static String hex_encode_buffer(const uint8_t *p_buffer, int p_len);
    // (end of search, slicing and editing)

    // -- Paths, escapes, tests, trimming ----------------------------------------------------------

    // Paths: "/" is the separator, "\\" is accepted wherever a path is taken apart. "res://",
    // "user://" and "local://", drives ("C:/") and a leading "/" are roots that ".." never climbs above.
    String simplify_path() const;
    bool is_abs_path() const;
    bool is_rel_path() const;
    bool is_resource_file() const; // "res://" and no "::"
    String get_base_dir() const;
    String get_file() const;
    String get_extension() const; // text after the last dot of the file name, or empty
    String get_basename() const;  // the path without the extension
    String plus_file(const String &p_file) const;
    // Relative path from this directory to the directory p_path ("./" for the same one); p_path
    // itself when the two share no root.
    String relative_path_to(const String &p_path) const;
    String relative_path_to_file(const String &p_path) const;

    // Escapes. The chains run fixed replacements in order, so c_unescape is not the exact inverse
    // of c_escape.
    String c_escape() const;
    String c_unescape() const;
    String c_escape_quotes() const;
    String json_escape() const;
    String xml_escape(bool p_escape_quotes = false) const;
    String xml_unescape() const;
    // Percent-encoding of the UTF-8 bytes; http_escape writes upper-case digits, percent_encode
    // lower-case. The decoders take both cases and stop at a decoded zero byte.
    String http_escape() const;
    String http_unescape() const;
    String percent_encode() const;
    String percent_decode() const;
    // The text, or the text quoted and escaped when a key of the text formats cannot hold it bare.
    String quote_property_name() const;

    // Tests.
    bool is_valid_identifier() const; // ASCII letters, digits and '_', not starting with a digit
    bool is_valid_integer() const;
    bool is_valid_hex_number(bool p_with_prefix = false) const;
    bool is_valid_float() const;
    bool is_valid_ip_address() const; // IPv4 dotted decimal or IPv6 colon form
    // Wildcards: '*' matches any run (dots included), '?' one code unit other than '.'. False when
    // either side is empty.
    bool match(const String &p_wildcard) const;
    bool matchn(const String &p_wildcard) const;
    bool is_subsequence_of(const String &p_string) const;
    bool is_subsequence_ofi(const String &p_string) const;
    Vector<String> bigrams() const;
    // Share of common bigrams: 1 for equal texts, 0 when either is shorter than 2 code units.
    float similarity(const String &p_string) const;

    // Trimming and padding. Whitespace is any code unit of signed value 32 or below.
    String strip_edges(bool p_left = true, bool p_right = true) const;
    String strip_escapes() const; // drops every code unit below 32
    String rstrip(const String &p_chars) const;
    String dedent() const;
    String capitalize() const;               // "some_name" -> "Some Name"
    String pad_decimals(int p_digits) const; // cuts or pads the decimals, never rounds
    String pad_zeros(int p_digits) const;
    String trim_prefix(const String &p_prefix) const;
    String trim_suffix(const String &p_suffix) const;
    // p_character repeated whole until the length reaches p_min_length (a longer fill may pass it).
    String pad_left(int p_min_length, const String &p_character) const;
    String pad_right(int p_min_length, const String &p_character) const;
    String quoted(const String &p_quote) const;
    String validate_node_name() const; // without . : @ / " %
    // (end of paths, escapes, tests, trimming)

    // -- Formatting -------------------------------------------------------------------------------

    // printf-style formatting of this template with p_values: %d %o %x %X (int or float values,
    // floats truncated), %f, %s (any value's text), %c (a code 0..255 or a one-character String),
    // %% and the flags + - 0, a width, a .precision and * (both taken from a value). *r_error
    // (may be null) is true unless formatting succeeded; on failure the result is the error text
    // ("incomplete format", "not enough arguments for format string" ...) instead of the output.
    String sprintf(const Array &p_values, bool *r_error) const;
    // (end of formatting)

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
    _FORCE_INLINE_ String(String &&p_str) noexcept : _cowdata(std::move(p_str._cowdata)) {}
    String &operator=(String &&p_str) noexcept {
        _cowdata = std::move(p_str._cowdata);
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

// Numbers
String itos(int64_t p_val);
String rtos(double p_val); // String::num

// Decimal text to double: spaces, tabs and line feeds skipped, an optional sign, up to 18 mantissa
// digits with one '.', an optional exponent. r_end, when given, receives the first code unit after
// the number, or p_string itself when there is none.
double built_in_strtod(const CharType *p_string, const CharType **r_end = nullptr);
double built_in_strtod(const char *p_string); // bytes, which are never digits from 128 up

#endif // VEXEL_USTRING_H
