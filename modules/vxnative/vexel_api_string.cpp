// The String entries of the native function table (core 1.0 slots 571-729, 1.1 slots 19-23, 1.2
// slots 3-4, 1.3 slots 16-18): strings, character strings and interned names. Most are one call of
// the engine String; the few that do their own work say so.
//
// Sections: lifetime and access; comparison and search; numbers; formatting and editing; slices
// and splits; paths and escapes; encodings and hashes; validity tests; character strings;
// interned names; later additions; filling the table.
#include "modules/vxnative/vexel_api.h"

#include "core/error/error_macros.h"
#include "core/string/string_name.h"
#include "core/string/translation.h"
#include "core/templates/pool_vector.h"
#include "core/templates/vector.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "modules/vxnative/vexel_api_records.h"

#include <cmath>
#include <cstdio>

namespace {

// A temporary In lives until the end of the full expression, so in `out(*In(p_self) + *In(p_b))`
// both views stay readable until the result record is built. A named In is needed when the String
// is used over several statements.
typedef VexelApiIn<String> In;

// Takes over a temporary's contents, so nothing is copied or released here. The library owns the
// returned record and ends it with string_destroy.
vexel_string out(String &&p_value) {
    return vexel_api_record<vexel_string>(std::move(p_value));
}
// Copy-constructs the record's value, so the source String keeps its own hold and the library owns
// a second one. This overload is chosen for a const or named String that is not moved, while a
// call's temporary result takes the one above.
vexel_string out(const String &p_value) {
    return vexel_api_record<vexel_string>(p_value);
}

// A by-value operand, borrowed for the call (never released here): its bytes in aligned storage,
// since the parameter itself may sit anywhere.
struct Borrowed {
    // Raw bytes rather than a String member, so no String destructor runs when the struct goes
    // away. The caller's by-value record keeps its ownership and must still be destroyed by the
    // caller.
    alignas(String) unsigned char storage[sizeof(String)];
    explicit Borrowed(const vexel_string &p_value) { memcpy(storage, &p_value, sizeof(String)); }
    const String &operator*() const { return *std::launder(reinterpret_cast<const String *>(storage)); }
};

// The String forms of an Array's elements, in order.
Vector<String> string_list(const vexel_array *p_array) {
    // The Array is read through a borrowed view that lasts for the whole function, since the loop
    // below reads elements from it after the size is taken.
    VexelApiIn<Array> array(p_array);
    Vector<String> list;
    const int count = array->size();
    // Sized up front so that set() below writes to existing places. When the allocation fails, the
    // list goes back as it is and the loop that would index it is skipped.
    if (list.resize(count) != OK) {
        return list;
    }
    for (int i = 0; i < count; i++) {
        // Converts the element's Variant to a String, so a caller may pass keys, splitters or
        // parts that are not strings themselves.
        list.set(i, String((*array)[i]));
    }
    return list;
}

// Turns an engine Vector into an Array record the library owns. Each item becomes a Variant
// through assignment, so the same code serves the String, float and int results of the split
// functions.
template <class T> vexel_array array_of(const Vector<T> &p_items) {
    Array array;
    // Indexing with [] needs the elements to exist already, so the Array gets its full size before
    // the loop.
    if (array.resize(p_items.size()) != OK) {
        return vexel_api_record<vexel_array>(std::move(array)); // reported: an empty Array
    }
    for (int i = 0; i < p_items.size(); i++) {
        array[i] = p_items[i];
    }
    return vexel_api_record<vexel_array>(std::move(array));
}

// Copies digest bytes into a pool array record, used by the md5 and sha256 buffer entries.
vexel_pool_byte_array bytes_of(const Vector<uint8_t> &p_bytes) {
    PoolByteArray bytes;
    // An empty input skips the write access and the memcpy, as an empty Vector may have no storage
    // to point at.
    if (bytes.resize(p_bytes.size()) == OK && p_bytes.size() > 0) {
        // The write access is confined to this block so that it ends before the array's bytes are
        // moved into the record below; the access must not outlast the array object it was taken
        // from.
        PoolByteArray::Write w = bytes.write();
        if (w.ptr()) {
            memcpy(w.ptr(), p_bytes.ptr(), p_bytes.size());
        }
    }
    return vexel_api_record<vexel_pool_byte_array>(std::move(bytes));
}

// -- Lifetime and access ---------------------------------------------------------------------------------

void string_new(vexel_string *r_dest) {
    // The destination must hold no live String: its old bytes are overwritten without being
    // released. The same holds for the other functions here that take r_dest.
    vexel_api_new<String>(r_dest);
}

void string_new_copy(vexel_string *r_dest, const vexel_string *p_src) {
    vexel_api_new<String>(r_dest, *In(p_src));
}

// Builds a String from wide units with an optional bound. A negative p_size reads up to the zero
// unit; otherwise reading stops at p_size units or at a zero unit, whichever comes first. For the
// units a, b, 0, c, a size of 4 or -1 gives "ab" and a size of 1 gives "a". A null pointer or a
// size of 0 gives an empty String.
void string_new_with_wide_string(vexel_string *r_dest, const vexel_char_type *p_contents, const vexel_int p_size) {
    String text;
    if (p_contents && p_size != 0) {
        int count = 0;
        // The bound is tested before the unit is read, so a buffer without a terminator is not
        // read past p_size.
        while ((p_size < 0 || count < p_size) && p_contents[count] != 0) {
            count++;
        }
        if (count > 0) {
            text = String(reinterpret_cast<const CharType *>(p_contents), count);
        }
    }
    vexel_api_new<String>(r_dest, std::move(text));
}

// Gives a writable address of one unit. Indices run from 0 to length - 1: a String of 3 units
// accepts 0, 1 and 2, and an empty one accepts none. A bad index is reported and answers null.
vexel_char_type *string_operator_index(vexel_string *p_self, const vexel_int p_idx) {
    VexelApiSelf<String> self(p_self);
    // The write goes to this String alone: shared storage is copied first. The terminator is not
    // the library's to change, nor anything past it.
    ERR_FAIL_INDEX_V(p_idx, self->length(), nullptr);
    // ptrw() may give the String new storage. For an unaligned record that new pointer sits in the
    // aligned copy until self's destructor writes it back, so the record and the returned address
    // agree once the function has returned. The address points into the String's storage, so it
    // must not be used after the String is changed or destroyed.
    return reinterpret_cast<vexel_char_type *>(self->ptrw()) + p_idx;
}

// The reading form accepts more indices than the writing one. The size counts the terminator, so
// "ab" has size 3: indices 0 and 1 give its units, 2 gives the stored terminator, and 3 answers 0
// without a read.
vexel_char_type string_operator_index_const(const vexel_string *p_self, const vexel_int p_idx) {
    In self(p_self);
    ERR_FAIL_INDEX_V(p_idx, self->size() + 1, 0);
    // The index equal to the size is answered here without touching ptr(), which matters for a
    // String with no storage: its size is 0 and index 0 must still give 0.
    return p_idx == self->size() ? 0 : self->ptr()[p_idx];
}

const vexel_char_type *string_wide_str(const vexel_string *p_self) {
    // A static, so the address handed out for an empty String stays good after the return.
    static const vexel_char_type zero = 0;
    In self(p_self);
    // A String without storage has no terminator to point at, so the caller gets the static zero
    // and can read the result as an ordinary empty wide string.
    if (self->size() == 0) {
        return &zero;
    }
    // The storage outlives the borrowed view: it belongs to the record.
    return reinterpret_cast<const vexel_char_type *>(self->ptr());
}

vexel_char_type string_ord_at(const vexel_string *p_self, const vexel_int p_at) {
    return In(p_self)->ord_at(p_at);
}

vexel_int string_length(const vexel_string *p_self) {
    return In(p_self)->length();
}
// The size counts the terminator, so both a String without storage (size 0) and one holding just
// its terminator (size 1) are empty.
vexel_bool string_empty(const vexel_string *p_self) {
    return In(p_self)->size() <= 1;
}

// To be called once for each record the library owns, whether it came from a string_new form or
// was returned by value. Afterwards the record holds nothing and may be filled again by a
// string_new form.
void string_destroy(vexel_string *p_self) {
    vexel_api_destroy<String>(p_self);
}

// -- Comparison and search ---------------------------------------------------------------------------------

vexel_bool string_operator_equal(const vexel_string *p_self, const vexel_string *p_b) {
    return *In(p_self) == *In(p_b);
}
vexel_bool string_operator_less(const vexel_string *p_self, const vexel_string *p_b) {
    return *In(p_self) < *In(p_b);
}
vexel_string string_operator_add(const vexel_string *p_self, const vexel_string *p_b) {
    return out(*In(p_self) + *In(p_b));
}

// Three-way comparison by signed code units, each first passed through p_map.
template <class M> signed char compare_units(const String &p_a, const String &p_b, M p_map) {
    // Size 0 or 1 means there are no units before the terminator. These cases are settled first
    // because the loop below reads through ptr() at once and needs real, terminated storage on
    // both sides. An empty String sorts before a non-empty one.
    const bool a_empty = p_a.size() < 2, b_empty = p_b.size() < 2;
    if (a_empty && b_empty) {
        return 0;
    }
    if (a_empty) {
        return -1;
    }
    if (b_empty) {
        return 1;
    }
    const CharType *a = p_a.ptr(), *b = p_b.ptr();
    for (;; a++, b++) {
        // The end of b is tested before the end of a, so two strings ending together give 0, "abc"
        // against "ab" gives 1, and "ab" against "abc" gives -1 through the next test. Both tests
        // look at the raw unit, before p_map, so a mapping cannot hide a terminator.
        if (*b == 0) {
            return *a ? 1 : 0;
        }
        if (*a == 0) {
            return -1;
        }
        // The first differing pair of mapped units decides; later units are not looked at.
        const CharType ca = p_map(*a), cb = p_map(*b);
        if (ca < cb) {
            return -1;
        }
        if (ca > cb) {
            return 1;
        }
    }
}

// The identity mapping compares the units as they are, so "a" (97) comes after "B" (66) and the
// answer is 1.
signed char string_casecmp_to(const vexel_string *p_self, const vexel_string *p_str) {
    return compare_units(*In(p_self), *In(p_str), [](CharType c) { return c; });
}
// Maps both sides to upper case, which can change the order as well as equality: "a" against "B"
// compares 65 with 66 and gives -1, where string_casecmp_to gives 1.
signed char string_nocasecmp_to(const vexel_string *p_self, const vexel_string *p_str) {
    return compare_units(*In(p_self), *In(p_str), String::to_upper_char);
}
signed char string_naturalnocasecmp_to(const vexel_string *p_self, const vexel_string *p_str) {
    return In(p_self)->naturalnocasecmp_to(*In(p_str));
}

vexel_bool string_begins_with(const vexel_string *p_self, const vexel_string *p_string) {
    return In(p_self)->begins_with(*In(p_string));
}
vexel_bool string_begins_with_char_array(const vexel_string *p_self, const char *p_char_array) {
    In self(p_self);
    // An empty String answers false even for an empty prefix, while a non-empty one answers true
    // for it because the loop below ends at once.
    if (self->empty() || !p_char_array) {
        return false;
    }
    const CharType *units = self->ptr();
    const int length = self->length();
    // Runs to the prefix's own terminator. The length is checked before a unit is read, so "abc"
    // against the prefix "abcd" fails at i = 3. With the signed widening, a byte 0xE9 is -23 and
    // matches a unit that was widened the same way, not the unit 0xE9.
    for (int i = 0; p_char_array[i]; i++) {
        // Bytes widen with their sign, as the C string constructors of the table do.
        if (i >= length || units[i] != (CharType)(signed char)p_char_array[i]) {
            return false;
        }
    }
    return true;
}
vexel_bool string_ends_with(const vexel_string *p_self, const vexel_string *p_string) {
    return In(p_self)->ends_with(*In(p_string));
}

// p_what arrives by value but is still owned by the caller. Borrowed reads its bytes for the
// length of the search and leaves its count alone; the other functions with by-value String
// parameters work the same way.
vexel_int string_find(const vexel_string *p_self, const vexel_string p_what) {
    return In(p_self)->find(*Borrowed(p_what));
}
vexel_int string_find_from(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from) {
    return In(p_self)->find(*Borrowed(p_what), p_from);
}
// The keys are converted to a fresh list of Strings on each call, so searching many times with a
// long key Array repeats that work.
vexel_int string_findmk(const vexel_string *p_self, const vexel_array *p_keys) {
    return In(p_self)->find_any(string_list(p_keys));
}
vexel_int string_findmk_from(const vexel_string *p_self, const vexel_array *p_keys, const vexel_int p_from) {
    return In(p_self)->find_any(string_list(p_keys), p_from);
}
vexel_int string_findmk_from_in_place(const vexel_string *p_self, const vexel_array *p_keys, const vexel_int p_from,
                                      vexel_int *r_key) {
    // Starts at -1 so that the caller gets a defined value even if the search stores no key index.
    // The position is the return value, the key's index goes out through r_key, and r_key may be
    // null.
    int key = -1;
    const int found = In(p_self)->find_any(string_list(p_keys), p_from, &key);
    if (r_key) {
        *r_key = key;
    }
    return found;
}
vexel_int string_findn(const vexel_string *p_self, const vexel_string p_what) {
    return In(p_self)->findn(*Borrowed(p_what));
}
vexel_int string_findn_from(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from) {
    return In(p_self)->findn(*Borrowed(p_what), p_from);
}
vexel_int string_rfind(const vexel_string *p_self, const vexel_string p_what) {
    return In(p_self)->rfind(*Borrowed(p_what));
}
vexel_int string_rfindn(const vexel_string *p_self, const vexel_string p_what) {
    return In(p_self)->rfindn(*Borrowed(p_what));
}
vexel_int string_rfind_from(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from) {
    return In(p_self)->rfind(*Borrowed(p_what), p_from);
}
vexel_int string_rfindn_from(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from) {
    return In(p_self)->rfindn(*Borrowed(p_what), p_from);
}

vexel_bool string_is_subsequence_of(const vexel_string *p_self, const vexel_string *p_string) {
    return In(p_self)->is_subsequence_of(*In(p_string));
}
vexel_bool string_is_subsequence_ofi(const vexel_string *p_self, const vexel_string *p_string) {
    return In(p_self)->is_subsequence_ofi(*In(p_string));
}
vexel_bool string_match(const vexel_string *p_self, const vexel_string *p_wildcard) {
    return In(p_self)->match(*In(p_wildcard));
}
vexel_bool string_matchn(const vexel_string *p_self, const vexel_string *p_wildcard) {
    return In(p_self)->matchn(*In(p_wildcard));
}
vexel_real string_similarity(const vexel_string *p_self, const vexel_string *p_string) {
    return In(p_self)->similarity(*In(p_string));
}

// -- Numbers ---------------------------------------------------------------------------------------------

vexel_int string_hex_to_int(const vexel_string *p_self) {
    // The argument asks for the prefix, unlike string_hex_to_int64 just below, which passes false.
    // Two table entries lead to this function, the plain one and the one named with a prefix, so
    // changing the flag changes both.
    return In(p_self)->hex_to_int(true);
}
int64_t string_hex_to_int64(const vexel_string *p_self) {
    return In(p_self)->hex_to_int64(false);
}
int64_t string_hex_to_int64_with_prefix(const vexel_string *p_self) {
    return In(p_self)->hex_to_int64(true);
}
vexel_int string_to_int(const vexel_string *p_self) {
    return In(p_self)->to_int();
}
int64_t string_to_int64(const vexel_string *p_self) {
    return In(p_self)->to_int64();
}
double string_to_double(const vexel_string *p_self) {
    In self(p_self);
    // Empty text is answered with 0 without calling the parser.
    return self->empty() ? 0 : self->to_double();
}
// Parses as a double and then narrows to float, so the result has float precision whatever the
// width of vexel_real: "0.1" comes back as about 0.10000000149.
vexel_real string_to_float(const vexel_string *p_self) {
    return (float)string_to_double(p_self);
}
// The first parameter is there because the table's signature has it; the number comes from p_what
// alone. The other conversions with an unnamed record parameter below ignore it in the same way.
double string_char_to_double(const vexel_string *, const char *p_what) {
    return built_in_strtod(p_what);
}
// r_end receives the place where parsing stopped, as a pointer into the caller's own buffer.
double string_wide_to_double(const vexel_string *, const vexel_char_type *p_str, const vexel_char_type **r_end) {
    return built_in_strtod(reinterpret_cast<const CharType *>(p_str), reinterpret_cast<const CharType **>(r_end));
}
vexel_int string_char_to_int(const vexel_string *, const char *p_what) {
    return String::to_int(p_what);
}
// A length of 0 is answered here with 0, so the parser is not called for it.
vexel_int string_char_to_int_with_len(const vexel_string *, const char *p_what, const vexel_int p_len) {
    return p_len == 0 ? 0 : String::to_int(p_what, p_len);
}
int64_t string_wide_to_int(const vexel_string *, const vexel_char_type *p_str) {
    return String::to_int(reinterpret_cast<const CharType *>(p_str));
}
int64_t string_wide_to_int64_with_len(const vexel_string *, const vexel_char_type *p_str, const vexel_int p_len) {
    return String::to_int(reinterpret_cast<const CharType *>(p_str), p_len);
}

vexel_string string_num(const double p_num) {
    return out(String::num(p_num));
}
vexel_string string_num_with_decimals(const double p_num, const vexel_int p_decimals) {
    return out(String::num(p_num, p_decimals));
}
vexel_string string_num_int64(const int64_t p_num, const vexel_int p_base) {
    return out(String::num_int64(p_num, p_base));
}
vexel_string string_num_int64_capitalized(const int64_t p_num, const vexel_int p_base, const vexel_bool p_capitalize) {
    return out(String::num_int64(p_num, p_base, p_capitalize));
}

// The decimal text with at most six decimals, the last one rounded (a 5 does not round up).
vexel_string string_num_real(const double p_num) {
    // The sign is set aside and the work is done on the magnitude. It is put back from this flag
    // at the end, so -0.25 keeps its minus although its whole part is 0. For -2.75, x is 2.75, the
    // whole part 2, the decimals 75 and the result "-2.75".
    const bool negative = p_num < 0;
    const double x = negative ? -p_num : p_num;
    int64_t integer = (int32_t)x;
    String decimals;
    // A whole number still shows one decimal: 3 gives "3.0" and 0 gives "0.0".
    if (x == (double)integer) {
        decimals = ".0";
    } else {
        const auto as_float = [](double v) { return (double)(float)v; };
        const auto truncated = [](double v) { return (int32_t)v; };
        // dec is the fraction shifted left by one place, value collects the digits taken so far,
        // and max is the largest value of that many digits, used to spot a carry. For 2.75 they
        // start as 7.5, 7 and 9.
        double dec = (x - as_float((double)integer)) * 10;
        int64_t value = truncated(dec) % 10;
        int64_t max = 9;
        int digits = 1;
        // Stops when less than a millionth remains after the digits taken, or at six digits. For
        // 2.75 the remainder 0.5 causes one more round, giving dec 75, value 75, max 99 and two
        // digits; then the remainder is 0.
        while (dec - as_float(truncated(dec)) >= 1e-6 && digits < 6) {
            dec *= 10;
            // dec holds the digits seen so far, not just the new one, so % 10 picks out the
            // newest: 75 gives 5.
            value = value * 10 + truncated(dec) % 10;
            max = max * 10 + 9;
            digits++;
        }
        // Looks one digit past those kept. For 0.1234567 the kept value is 123456 and the next
        // digit lifts it to 123457.
        const int last = truncated(dec * 10) % 10;
        if (last > 5) {
            // When the kept digits are all 9, rounding up carries into the whole part: 0.9999999
            // has value and max both 999999, so the decimals become 0, the whole part becomes 1
            // and the text is "1.000000".
            if (value == max) {
                value = 0;
                integer++;
            } else {
                value++;
            }
        }
        CharType text[8];
        // Filled from the right over exactly `digits` places, so leading zeros survive: 0.05 ends
        // with value 5 and two digits, which gives ".05" and not ".5". At most six places are
        // used, within the eight of text.
        for (int i = digits - 1; i >= 0; i--) {
            text[i] = (CharType)('0' + value % 10);
            value /= 10;
        }
        decimals = String(".") + String(text, digits);
    }
    String result = integer == 0 ? String("0") : itos(integer);
    result += decimals;
    return out(negative ? "-" + result : result);
}

vexel_string string_num_scientific(const double p_num) {
    return out(String::num_scientific(p_num));
}

// Scales by 1024 and picks the decimals from the size of the scaled number. 1536 gives "1.50 KiB"
// before the unit is translated.
vexel_string string_humanize_size(const uint64_t p_size) {
    static const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    const int unit_count = (int)(sizeof(units) / sizeof(units[0]));
    uint64_t unit_value = 1;
    int unit = 0;
    // The comparison is strict, so an exact multiple stays in the smaller unit: 1024 is shown as
    // 1024 B and 1025 moves on to KiB. The bound on unit keeps the index inside the list, with EiB
    // as the last step.
    while (unit < unit_count - 1 && (unsigned __int128)unit_value * 1024 < p_size) {
        unit_value *= 1024;
        unit++;
    }
    int decimals = 0;
    if (unit > 0) {
        const uint64_t quotient = p_size / unit_value;
        // Aims at a similar width for each result: two decimals below 100, one below 1024, none
        // beyond. The last case is reached at an exact step, such as 1048576 bytes, which stays at
        // 1024 KiB. Plain bytes keep 0 decimals.
        decimals = quotient < 100 ? 2 : (quotient < 1024 ? 1 : 0);
    }
    return out(String::num((double)p_size / (double)unit_value).pad_decimals(decimals) + " " + RTR(units[unit]));
}

// Two lowercase hex digits for each byte, high half first: 0x3a gives "3a". A null buffer, a
// length of 0 or less, or a failed allocation gives an empty String.
String hex_text(const uint8_t *p_bytes, int p_len) {
    static const char digits[] = "0123456789abcdef";
    String text;
    if (!p_bytes || p_len <= 0 || text.resize(p_len * 2 + 1) != OK) {
        return String();
    }
    CharType *w = text.ptrw();
    for (int i = 0; i < p_len; i++) {
        w[i * 2] = digits[p_bytes[i] >> 4];
        w[i * 2 + 1] = digits[p_bytes[i] & 0xf];
    }
    // The size set above includes one place for the terminator, and it has to be written by hand
    // because the units are stored directly through ptrw().
    w[p_len * 2] = 0;
    return text;
}

vexel_string string_hex_encode_buffer(const uint8_t *p_buffer, const vexel_int p_len) {
    return out(hex_text(p_buffer, p_len));
}
// Reads exactly 16 bytes and gives 32 digits, so p_md5 must point at a full digest; a null pointer
// gives an empty String.
vexel_string string_md5(const uint8_t *p_md5) {
    return out(hex_text(p_md5, 16));
}

vexel_string string_pad_decimals(const vexel_string *p_self, const vexel_int p_digits) {
    return out(In(p_self)->pad_decimals(p_digits));
}
vexel_string string_pad_zeros(const vexel_string *p_self, const vexel_int p_digits) {
    return out(In(p_self)->pad_zeros(p_digits));
}

// -- Formatting and editing -------------------------------------------------------------------------------

// Every occurrence of p_placeholder with its "_" replaced by p_key becomes p_value.
String replace_keyed(const String &p_text, const String &p_placeholder, const String &p_key, const String &p_value) {
    // With the placeholder "{_}" and the key "name" the text searched for is "{name}". A
    // placeholder without "_" stays as it is, so the key then has no effect on what is matched.
    return p_text.replace(p_placeholder.replace("_", p_key), p_value);
}

// Fills placeholders from an Array or a Dictionary. Replacements are applied one after another to
// the text produced so far, so an inserted value is itself searched by later ones: "{0}" with the
// values "{1}" and "b" becomes "{1}" and then "b".
String format(const String &p_text, const Variant &p_values, const String &p_placeholder) {
    String text = p_text;
    if (p_values.get_type() == Variant::ARRAY) {
        const Array values = p_values;
        for (int i = 0; i < values.size(); i++) {
            const Variant &value = values[i];
            // An inner Array is a key and value pair, so named and positional entries may be mixed
            // in one list. A pair of the wrong size is reported and skipped, and the remaining
            // entries are still applied.
            if (value.get_type() == Variant::ARRAY) {
                const Array pair = value;
                if (pair.size() != 2) {
                    ERR_PRINT("STRING.format Inner Array size != 2 ");
                    continue;
                }
                text = replace_keyed(text, p_placeholder, pair[0], pair[1]);
                continue;
            }
            // With "_" in the placeholder, a plain element is keyed by its index in the whole
            // Array, pairs included: in [["name", "x"], "y"] the element "y" answers to "{1}".
            if (p_placeholder.find("_") > -1) {
                text = replace_keyed(text, p_placeholder, itos(i), value);
            } else {
                // Without "_" there is nothing to key on, so each value uses up the first
                // placeholder left: "? ?" with the placeholder "?" and the values "a" and "b"
                // gives "a b".
                text = text.replace_first(p_placeholder, value);
            }
        }
        return text;
    }
    if (p_values.get_type() == Variant::DICTIONARY) {
        const Dictionary values = p_values;
        const Array keys = values.keys();
        // Goes through the keys in the order keys() gives them, and a key that is not a String is
        // converted to its text form for the placeholder.
        for (int i = 0; i < keys.size(); i++) {
            text = replace_keyed(text, p_placeholder, keys[i], values.value_or_nil(keys[i]));
        }
        return text;
    }
    // Other value types are reported and the text is returned unchanged.
    ERR_PRINT("Invalid type: use Array or Dictionary.");
    return text;
}

// Builds a String from a C string, one unit for each byte and widened with its sign, which matches
// the comparison in string_begins_with_char_array. The bytes are not decoded as UTF-8. A null
// pointer gives an empty String.
String widened(const char *p_text) {
    String text;
    for (int i = 0; p_text && p_text[i]; i++) {
        text += (CharType)(signed char)p_text[i];
    }
    return text;
}

vexel_string string_format(const vexel_string *p_self, const vexel_variant *p_values) {
    return out(format(*In(p_self), *VexelApiIn<Variant>(p_values), "{_}"));
}
vexel_string string_format_with_custom_placeholder(const vexel_string *p_self, const vexel_variant *p_values,
                                                   const char *p_placeholder) {
    return out(format(*In(p_self), *VexelApiIn<Variant>(p_values), widened(p_placeholder)));
}
vexel_string string_sprintf(const vexel_string *p_self, const vexel_array *p_values, vexel_bool *r_error) {
    // Set before the call so that the flag has a defined value, which sprintf then updates. The
    // text is returned whether or not an error was flagged, so callers have to look at r_error to
    // tell the two apart; r_error may be null.
    bool error = true;
    String text = In(p_self)->sprintf(*VexelApiIn<Array>(p_values), &error);
    if (r_error) {
        *r_error = error;
    }
    return out(std::move(text));
}

vexel_string string_lpad(const vexel_string *p_self, const vexel_int p_min_length) {
    return out(In(p_self)->pad_left(p_min_length, " "));
}
vexel_string string_lpad_with_custom_character(const vexel_string *p_self, const vexel_int p_min_length,
                                               const vexel_string *p_character) {
    return out(In(p_self)->pad_left(p_min_length, *In(p_character)));
}
vexel_string string_rpad(const vexel_string *p_self, const vexel_int p_min_length) {
    return out(In(p_self)->pad_right(p_min_length, " "));
}
vexel_string string_rpad_with_custom_character(const vexel_string *p_self, const vexel_int p_min_length,
                                               const vexel_string *p_character) {
    return out(In(p_self)->pad_right(p_min_length, *In(p_character)));
}

// Zero is the terminator, so it gives an empty String and not a String with a zero unit inside.
vexel_string string_chr(const vexel_char_type p_character) {
    return out(p_character == 0 ? String() : String::chr(p_character));
}
vexel_string string_insert(const vexel_string *p_self, const vexel_int p_at_pos, const vexel_string p_string) {
    return out(In(p_self)->insert(p_at_pos, *Borrowed(p_string)));
}
vexel_string string_substr(const vexel_string *p_self, const vexel_int p_from, const vexel_int p_chars) {
    return out(In(p_self)->substr(p_from, p_chars));
}
vexel_string string_left(const vexel_string *p_self, const vexel_int p_pos) {
    In self(p_self);
    // Lengths outside the text are clamped: for "hello", 2 gives "he", 0 or a negative number
    // gives an empty String, and 9 gives the whole text.
    if (p_pos <= 0) {
        return out(String());
    }
    return out(p_pos < self->length() ? self->substr(0, p_pos) : *self);
}
vexel_string string_right(const vexel_string *p_self, const vexel_int p_at_pos) {
    return out(In(p_self)->right(p_at_pos));
}
void string_erase(vexel_string *p_self, const vexel_int p_position, const vexel_int p_chars) {
    // The temporary VexelApiSelf ends at the semicolon, and that is when the changed bytes of an
    // unaligned record are written back.
    VexelApiSelf<String>(p_self)->erase(p_position, p_chars);
}
vexel_string string_replace_first(const vexel_string *p_self, const vexel_string p_key, const vexel_string p_with) {
    return out(In(p_self)->replace_first(*Borrowed(p_key), *Borrowed(p_with)));
}
vexel_string string_replace(const vexel_string *p_self, const vexel_string p_key, const vexel_string p_with) {
    return out(In(p_self)->replace(*Borrowed(p_key), *Borrowed(p_with)));
}
vexel_string string_replacen(const vexel_string *p_self, const vexel_string p_key, const vexel_string p_with) {
    return out(In(p_self)->replacen(*Borrowed(p_key), *Borrowed(p_with)));
}
vexel_string string_strip_edges(const vexel_string *p_self, const vexel_bool p_left, const vexel_bool p_right) {
    return out(In(p_self)->strip_edges(p_left, p_right));
}
vexel_string string_strip_escapes(const vexel_string *p_self) {
    return out(In(p_self)->strip_escapes());
}
vexel_string string_to_lower(const vexel_string *p_self) {
    return out(In(p_self)->to_lower());
}
vexel_string string_to_upper(const vexel_string *p_self) {
    return out(In(p_self)->to_upper());
}
vexel_char_type string_char_lowercase(const vexel_char_type p_char) {
    return String::to_lower_char(p_char);
}
vexel_char_type string_char_uppercase(const vexel_char_type p_char) {
    return String::to_upper_char(p_char);
}
vexel_string string_camelcase_to_underscore(const vexel_string *p_self) {
    return out(In(p_self)->camelcase_to_underscore(false));
}
vexel_string string_camelcase_to_underscore_lowercased(const vexel_string *p_self) {
    return out(In(p_self)->camelcase_to_underscore(true));
}
vexel_string string_capitalize(const vexel_string *p_self) {
    return out(In(p_self)->capitalize());
}

// -- Slices and splits --------------------------------------------------------------------------------------

vexel_int string_get_slice_count(const vexel_string *p_self, const vexel_string p_splitter) {
    const String splitter = *Borrowed(p_splitter); // a reference held for the call
    return In(p_self)->get_slice_count(splitter);
}
vexel_string string_get_slice(const vexel_string *p_self, const vexel_string p_splitter, const vexel_int p_slice) {
    // Holds a counted copy of the splitter, as string_get_slice_count does, instead of reading it
    // through the borrowed bytes.
    const String splitter = *Borrowed(p_splitter);
    In self(p_self);
    // A negative slice number is answered with an empty String before the engine call.
    if (p_slice < 0) {
        return out(String());
    }
    return out(self->get_slice(splitter, p_slice));
}
// Finds one part in a single pass without building the list of parts. In "a,b,,c" split at ",",
// slice 2 is the empty part between the two commas and slice 3 is "c". A slice past the last part
// gives an empty String, so it cannot be told from an empty part by the result.
vexel_string string_get_slicec(const vexel_string *p_self, const vexel_char_type p_splitter, const vexel_int p_slice) {
    In self(p_self);
    if (self->empty() || p_slice < 0) {
        return out(String());
    }
    const CharType *units = self->ptr();
    const int length = self->length();
    int part = 0, from = 0;
    // Runs one step past the last unit so that the end of the text closes the final part as a
    // separator would. The length test comes first, so units[length] is not compared with the
    // splitter.
    for (int i = 0; i <= length; i++) {
        if (i < length && units[i] != p_splitter) {
            continue;
        }
        if (part == p_slice) {
            return out(self->substr(from, i - from));
        }
        part++;
        from = i + 1;
    }
    return out(String());
}

vexel_array string_bigrams(const vexel_string *p_self) {
    return array_of(In(p_self)->bigrams());
}
// The last argument tells whether empty parts are kept; the paired function with allow_empty in
// its name passes true. The float and int splits follow the same pairing.
vexel_array string_split(const vexel_string *p_self, const vexel_string *p_divisor) {
    return array_of(In(p_self)->split(*In(p_divisor), false));
}
vexel_array string_split_allow_empty(const vexel_string *p_self, const vexel_string *p_divisor) {
    return array_of(In(p_self)->split(*In(p_divisor), true));
}

// Parts between separators from the left; p_find answers the next separator's position and length.
template <class F> Vector<String> parts(const String &p_text, bool p_allow_empty, F p_find) {
    Vector<String> found;
    int from = 0;
    const int length = p_text.length();
    while (true) {
        int size = 0;
        const int at = p_find(from, size);
        const int end = at < 0 ? length : at;
        if (p_allow_empty || end > from) {
            if (found.push_back(p_text.substr(from, end - from)) != OK) {
                return found;
            }
        }
        if (at < 0) {
            return found;
        }
        from = at + size;
    }
}

// Each part's number read by strtod from the part's first unit (it may read past the part).
Vector<float> floats_of(const String &p_text, bool p_allow_empty, const Vector<String> &p_separators) {
    // Walks the text from separator to separator and reads one number for each part kept. "1.5,2"
    // split at "," gives 1.5 and 2.
    Vector<float> values;
    const auto find = [&](int p_from, int &r_size) {
        // A single separator is searched directly. An empty one answers "not found", so the whole
        // text becomes one part.
        if (p_separators.size() == 1) {
            if (p_separators[0].empty()) {
                return -1;
            }
            r_size = p_separators[0].length();
            return p_text.find(p_separators[0], p_from);
        }
        // With several separators the search also reports which key matched, because the step to
        // the next part depends on that separator's length.
        int key = -1;
        const int at = p_text.find_any(p_separators, p_from, &key);
        r_size = at >= 0 ? p_separators[key].length() : 0;
        return at;
    };
    int from = 0;
    const int length = p_text.length();
    while (true) {
        int size = 0;
        const int at = p_text.empty() ? -1 : find(from, size);
        const int end = at < 0 ? length : at;
        // Keeps a part if it has units or if empty parts are wanted. For ",2" the first part is
        // empty: without empty parts the result is 2 alone, and with them it is 0 and 2, since
        // strtod finds no number at the comma.
        if (p_allow_empty || end > from) {
            // The number may go on past the separator when the separator can itself belong to a
            // number: "1e5" split at "e" gives 100000 for the first part, read as 1e5, and 5 for
            // the second. The empty literal stands in for a String without storage.
            if (values.push_back((float)built_in_strtod(p_text.ptr() ? p_text.ptr() + from : L"")) != OK) {
                return values;
            }
        }
        // A match of length 0 would leave `from` where it is and repeat the same step for ever, so
        // it ends the walk just as a missing separator does.
        if (at < 0 || size == 0) {
            return values;
        }
        from = at + size;
    }
}

vexel_array string_split_floats(const vexel_string *p_self, const vexel_string *p_divisor) {
    // Wraps the single divisor in a list so that both kinds of float split share floats_of, which
    // takes its direct search path for a list of one.
    Vector<String> separators;
    (void)separators.push_back(*In(p_divisor));
    return array_of(floats_of(*In(p_self), false, separators));
}
vexel_array string_split_floats_allow_empty(const vexel_string *p_self, const vexel_string *p_divisor) {
    Vector<String> separators;
    (void)separators.push_back(*In(p_divisor));
    return array_of(floats_of(*In(p_self), true, separators));
}
vexel_array string_split_floats_mk(const vexel_string *p_self, const vexel_array *p_splitters) {
    return array_of(floats_of(*In(p_self), false, string_list(p_splitters)));
}
vexel_array string_split_floats_mk_allow_empty(const vexel_string *p_self, const vexel_array *p_splitters) {
    return array_of(floats_of(*In(p_self), true, string_list(p_splitters)));
}
vexel_array string_split_ints(const vexel_string *p_self, const vexel_string *p_divisor) {
    return array_of(In(p_self)->split_ints(*In(p_divisor), false));
}
vexel_array string_split_ints_allow_empty(const vexel_string *p_self, const vexel_string *p_divisor) {
    return array_of(In(p_self)->split_ints(*In(p_divisor), true));
}
vexel_array string_split_ints_mk(const vexel_string *p_self, const vexel_array *p_splitters) {
    return array_of(In(p_self)->split_ints_mk(string_list(p_splitters), false));
}
vexel_array string_split_ints_mk_allow_empty(const vexel_string *p_self, const vexel_array *p_splitters) {
    return array_of(In(p_self)->split_ints_mk(string_list(p_splitters), true));
}
vexel_array string_split_spaces(const vexel_string *p_self) {
    return array_of(In(p_self)->split_spaces());
}

// -- Paths and escapes -----------------------------------------------------------------------------------

vexel_string string_get_basename(const vexel_string *p_self) {
    return out(In(p_self)->get_basename());
}
vexel_string string_get_extension(const vexel_string *p_self) {
    return out(In(p_self)->get_extension());
}
vexel_string string_get_base_dir(const vexel_string *p_self) {
    return out(In(p_self)->get_base_dir());
}
vexel_string string_get_file(const vexel_string *p_self) {
    return out(In(p_self)->get_file());
}
vexel_string string_plus_file(const vexel_string *p_self, const vexel_string *p_file) {
    return out(In(p_self)->plus_file(*In(p_file)));
}

bool is_abs_path(const String &p_path) {
    const int length = p_path.length();
    if (length == 0) {
        return false;
    }
    const CharType first = p_path[0];
    if (first == '/' || first == '\\') {
        return true;
    }
    return length > 1 && (p_path.find(":/") != -1 || p_path.find(":\\") != -1);
}

vexel_bool string_is_abs_path(const vexel_string *p_self) {
    return is_abs_path(*In(p_self));
}
// The exact opposite of string_is_abs_path, so the empty path counts as relative.
vexel_bool string_is_rel_path(const vexel_string *p_self) {
    return !is_abs_path(*In(p_self));
}
vexel_bool string_is_resource_file(const vexel_string *p_self) {
    In self(p_self);
    return self->begins_with("res://") && self->find("::") == -1;
}
vexel_string string_path_to(const vexel_string *p_self, const vexel_string *p_path) {
    return out(In(p_self)->relative_path_to(*In(p_path)));
}
vexel_string string_path_to_file(const vexel_string *p_self, const vexel_string *p_path) {
    return out(In(p_self)->relative_path_to_file(*In(p_path)));
}
vexel_string string_simplify_path(const vexel_string *p_self) {
    return out(In(p_self)->simplify_path());
}
vexel_string string_c_escape(const vexel_string *p_self) {
    return out(In(p_self)->c_escape());
}
// The multiline form uses the engine's quote escaping, a different call from the full c_escape
// above.
vexel_string string_c_escape_multiline(const vexel_string *p_self) {
    return out(In(p_self)->c_escape_quotes());
}
vexel_string string_c_unescape(const vexel_string *p_self) {
    return out(In(p_self)->c_unescape());
}
vexel_string string_json_escape(const vexel_string *p_self) {
    return out(In(p_self)->json_escape());
}
// The flag tells whether quotes are escaped too; the next function passes true.
vexel_string string_xml_escape(const vexel_string *p_self) {
    return out(In(p_self)->xml_escape(false));
}
vexel_string string_xml_escape_with_quotes(const vexel_string *p_self) {
    return out(In(p_self)->xml_escape(true));
}
vexel_string string_xml_unescape(const vexel_string *p_self) {
    return out(In(p_self)->xml_unescape());
}
vexel_string string_http_escape(const vexel_string *p_self) {
    return out(In(p_self)->http_escape());
}
vexel_string string_http_unescape(const vexel_string *p_self) {
    return out(In(p_self)->http_unescape());
}
vexel_string string_percent_encode(const vexel_string *p_self) {
    return out(In(p_self)->percent_encode());
}
vexel_string string_percent_decode(const vexel_string *p_self) {
    return out(In(p_self)->percent_decode());
}

// Breaks lines at the last space or tab before the limit and keeps the line breaks already in the
// text. "aaa bbb" with a limit of 5 remembers the space at 3, reaches the limit at i = 5 and gives
// "aaa" and "bbb" on two lines. start is the first unit of the current line, and last_space is -1
// while that line has no break point.
vexel_string string_word_wrap(const vexel_string *p_self, const vexel_int p_chars_per_line) {
    In self(p_self);
    const int length = self->length();
    String wrapped;
    int start = 0, last_space = -1;
    for (int i = 0; i < length; i++) {
        const CharType c = self->ptr()[i];
        if (i - start >= p_chars_per_line) {
            if (last_space == -1) {
                wrapped += self->substr(start, i - start + 1) + "\n";
                start = i + 1;
            } else {
                // Ends the line just before the remembered space and starts the next one just
                // after it, so the space itself is replaced by the line break.
                wrapped += self->substr(start, last_space - start) + "\n";
                start = last_space + 1;
                // Steps back so that the loop's increment lands on the new start. The units after
                // the space are scanned again as part of the new line; without this, spaces and
                // line breaks among them would be missed.
                i = last_space;
            }
            last_space = -1;
        } else if (c == ' ' || c == '\t') {
            last_space = i;
        } else if (c == '\n') {
            // A line break in the text starts a new count, and the remembered space is dropped
            // because it belongs to the line just written.
            wrapped += self->substr(start, i - start) + "\n";
            start = i + 1;
            last_space = -1;
        }
    }
    // The last line gets no line break of its own. If the text ended with one, start equals length
    // and nothing is added.
    if (start < length) {
        wrapped += self->substr(start, length - start);
    }
    return out(std::move(wrapped));
}

// -- Encodings and hashes ---------------------------------------------------------------------------------

vexel_char_string string_ascii(const vexel_string *p_self) {
    // The caller owns the returned character string and ends it with char_string_destroy. The
    // table's extended ASCII entry points at this same function.
    return vexel_api_record<vexel_char_string>(In(p_self)->ascii(true));
}
vexel_char_string string_utf8(const vexel_string *p_self) {
    return vexel_api_record<vexel_char_string>(In(p_self)->utf8());
}

// True when the decoder rejected the input, as the table's callers expect.
vexel_bool string_parse_utf8(vexel_string *p_self, const char *p_utf8) {
    // The String is changed in place, so the record has to go through VexelApiSelf: an unaligned
    // one gets its new bytes back when the temporary ends, after the result has been computed.
    return VexelApiSelf<String>(p_self)->parse_utf8(p_utf8);
}
vexel_bool string_parse_utf8_with_len(vexel_string *p_self, const char *p_utf8, const vexel_int p_len) {
    return VexelApiSelf<String>(p_self)->parse_utf8(p_utf8, p_len);
}
// Decodes UTF-8 bytes into a new String. The decoder's verdict is dropped here, so a caller that
// must know about bad input should use string_parse_utf8, which returns it.
vexel_string string_chars_to_utf8(const char *p_utf8) {
    String text;
    (void)text.parse_utf8(p_utf8);
    return out(std::move(text));
}
vexel_string string_chars_to_utf8_with_len(const char *p_utf8, const vexel_int p_len) {
    String text;
    (void)text.parse_utf8(p_utf8, p_len);
    return out(std::move(text));
}

uint32_t string_hash(const vexel_string *p_self) {
    return In(p_self)->hash();
}
uint64_t string_hash64(const vexel_string *p_self) {
    return In(p_self)->hash64();
}

// Starts at 5381 and takes hash * 33 + unit for each unit, wrapping at the width of H. "a" gives
// 5381 * 33 + 97 = 177670, and "ab" gives 177670 * 33 + 98 = 5863208. A negative length reads to
// the zero unit, and a null pointer gives the starting value.
template <class H, class C> H djb2(const C *p_units, int p_len) {
    H hash = 5381;
    for (int i = 0; p_units && (p_len < 0 ? p_units[i] != 0 : i < p_len); i++) {
        hash = hash * 33 + (H)p_units[i];
    }
    return hash;
}
// The cast to signed char fixes the result for bytes above 127, whatever the sign of plain char on
// the platform: 0xE9 adds -23, modulo 2^32.
uint32_t string_hash_chars(const char *p_str) {
    return djb2<uint32_t>((const signed char *)p_str, -1);
}
uint32_t string_hash_chars_with_len(const char *p_str, const vexel_int p_len) {
    // A length of 0 or less answers the starting value here. Passed on, a negative length would
    // make djb2 read to a terminator the buffer may not have.
    return p_len <= 0 ? 5381 : djb2<uint32_t>((const signed char *)p_str, p_len);
}
uint32_t string_hash_wide_chars(const vexel_char_type *p_str) {
    return djb2<uint32_t>(p_str, -1);
}
uint32_t string_hash_wide_chars_with_len(const vexel_char_type *p_str, const vexel_int p_len) {
    return p_len <= 0 ? 5381 : djb2<uint32_t>(p_str, p_len);
}

vexel_pool_byte_array string_md5_buffer(const vexel_string *p_self) {
    return bytes_of(In(p_self)->md5_buffer());
}
vexel_string string_md5_text(const vexel_string *p_self) {
    return out(In(p_self)->md5_text());
}
vexel_pool_byte_array string_sha256_buffer(const vexel_string *p_self) {
    return bytes_of(In(p_self)->sha256_buffer());
}
vexel_string string_sha256_text(const vexel_string *p_self) {
    return out(In(p_self)->sha256_text());
}

// -- Validity tests ---------------------------------------------------------------------------------------

vexel_bool string_is_numeric(const vexel_string *p_self) {
    In self(p_self);
    const int length = self->length();
    if (length == 0) {
        return false;
    }
    const CharType *units = self->ptr();
    // One leading minus is skipped, and what follows must be decimal digits: "-12" passes, while
    // "1.5" and "+1" do not.
    for (int i = units[0] == '-' ? 1 : 0; i < length; i++) {
        if (units[i] < '0' || units[i] > '9') {
            return false;
        }
    }
    return true;
}
vexel_bool string_is_valid_float(const vexel_string *p_self) {
    return In(p_self)->is_valid_float();
}
vexel_bool string_is_valid_hex_number(const vexel_string *p_self, const vexel_bool p_with_prefix) {
    return In(p_self)->is_valid_hex_number(p_with_prefix);
}
vexel_bool string_is_valid_html_color(const vexel_string *p_self) {
    // Works on its own copy, since the text may lose its first unit below and the caller's String
    // must stay as it is.
    String text = *In(p_self);
    if (!text.empty() && text[0] == '#') {
        text = text.substr(1, text.length() - 1);
    }
    const int length = text.length();
    // Six or eight digits, counted without the optional "#": "#ff8800" and "ff8800" pass, while
    // the short form "#fff" does not.
    if (length != 6 && length != 8) {
        return false;
    }
    const auto hex = [](CharType c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    for (int i = 0; i < length; i++) {
        if (!hex(text[i])) {
            return false;
        }
    }
    return true;
}
vexel_bool string_is_valid_identifier(const vexel_string *p_self) {
    return In(p_self)->is_valid_identifier();
}
vexel_bool string_is_valid_integer(const vexel_string *p_self) {
    return In(p_self)->is_valid_integer();
}
vexel_bool string_is_valid_ip_address(const vexel_string *p_self) {
    return In(p_self)->is_valid_ip_address();
}

// -- Character strings -------------------------------------------------------------------------------------

vexel_int char_string_length(const vexel_char_string *p_cs) {
    return VexelApiIn<CharString>(p_cs)->length();
}
const char *char_string_get_data(const vexel_char_string *p_cs) {
    VexelApiIn<CharString> text(p_cs);
    // An empty value may have no storage, so a literal stands in and the caller gets a readable C
    // string, not null. Otherwise the address is good until the record's value is destroyed.
    return text->size() == 0 ? "" : text->ptr(); // the bytes belong to the record, not the view
}
void char_string_destroy(vexel_char_string *p_cs) {
    vexel_api_destroy<CharString>(p_cs);
}

// -- Interned names ----------------------------------------------------------------------------------------

void string_name_new(vexel_string_name *r_dest, const vexel_string *p_name) {
    vexel_api_new<StringName>(r_dest, *In(p_name));
}
void string_name_new_data(vexel_string_name *r_dest, const char *p_name) {
    vexel_api_new<StringName>(r_dest, p_name);
}
vexel_string string_name_get_name(const vexel_string_name *p_self) {
    return out(String(*VexelApiIn<StringName>(p_self)));
}
uint32_t string_name_get_hash(const vexel_string_name *p_self) {
    return VexelApiIn<StringName>(p_self)->hash();
}
const void *string_name_get_data_unique_pointer(const vexel_string_name *p_self) {
    // Read as plain bytes because the record may be unaligned. Nothing is counted, so the address
    // is good for comparing names but does not keep the interned record alive.
    const void *record; // the name's only field: the address of its interned record
    memcpy(&record, p_self, sizeof(record));
    return record;
}
vexel_bool string_name_operator_equal(const vexel_string_name *p_self, const vexel_string_name *p_other) {
    return *VexelApiIn<StringName>(p_self) == *VexelApiIn<StringName>(p_other);
}
vexel_bool string_name_operator_less(const vexel_string_name *p_self, const vexel_string_name *p_other) {
    return *VexelApiIn<StringName>(p_self) < *VexelApiIn<StringName>(p_other);
}
void string_name_destroy(vexel_string_name *p_self) {
    vexel_api_destroy<StringName>(p_self);
}

// -- Later additions ---------------------------------------------------------------------------------------

vexel_string string_dedent(const vexel_string *p_self) {
    return out(In(p_self)->dedent());
}
vexel_string string_trim_prefix(const vexel_string *p_self, const vexel_string *p_prefix) {
    return out(In(p_self)->trim_prefix(*In(p_prefix)));
}
vexel_string string_trim_suffix(const vexel_string *p_self, const vexel_string *p_suffix) {
    return out(In(p_self)->trim_suffix(*In(p_suffix)));
}
vexel_string string_rstrip(const vexel_string *p_self, const vexel_string *p_chars) {
    return out(In(p_self)->rstrip(*In(p_chars)));
}
vexel_pool_string_array string_rsplit(const vexel_string *p_self, const vexel_string *p_divisor,
                                      const vexel_bool p_allow_empty, const vexel_int p_maxsplit) {
    const Vector<String> found = In(p_self)->rsplit(*In(p_divisor), p_allow_empty, p_maxsplit);
    PoolStringArray result;
    // Sizing comes first and an empty result skips the write access. The access is held in this
    // block so that it ends before the array is moved into the record.
    if (result.resize(found.size()) == OK && found.size() > 0) {
        PoolStringArray::Write w = result.write();
        // If the write access has no memory behind it, the loop does not run at all.
        for (int i = 0; w.ptr() && i < found.size(); i++) {
            w[i] = found[i];
        }
    }
    return vexel_api_record<vexel_pool_string_array>(std::move(result));
}
vexel_int string_count(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from,
                       const vexel_int p_to) {
    return In(p_self)->count(*Borrowed(p_what), p_from, p_to);
}
vexel_int string_countn(const vexel_string *p_self, const vexel_string p_what, const vexel_int p_from,
                        const vexel_int p_to) {
    return In(p_self)->countn(*Borrowed(p_what), p_from, p_to);
}
vexel_string string_join(const vexel_string *p_self, const vexel_array *p_parts) {
    // The parts are turned into Strings first, so the Array may hold numbers or other values.
    return out(In(p_self)->join(string_list(p_parts)));
}

// Writes an unsigned number in a given base, for the two unsigned entries below. 255 in base 16
// gives "ff", or "FF" when capitalized. A failed allocation gives an empty String.
String unsigned_text(uint64_t p_num, int p_base, bool p_capitalize) {
    const uint64_t base = (uint64_t)(int64_t)p_base;
    if (base < 2) {
        return String(); // no digits in a base below 2
    }
    // Base 2 needs the most places: the largest 64-bit number has 64 binary digits, which fit
    // here. The terminator is written to the String itself, not to this buffer.
    CharType digits[65];
    int count = 0;
    // The test comes after the first step so that 0 gives the single digit "0" and not an empty
    // text.
    do {
        const uint64_t digit = p_num % base;
        digits[count++] =
            digit < 10 ? (CharType)('0' + digit) : (CharType)((p_capitalize ? 'A' : 'a') + (CharType)(digit - 10));
        p_num /= base;
    } while (p_num > 0);
    String text;
    if (text.resize(count + 1) != OK) {
        return String();
    }
    CharType *w = text.ptrw();
    // The digits were collected from the lowest up, so they are copied in reverse: 10 in base 2 is
    // collected as 0, 1, 0, 1 and written as "1010".
    for (int i = 0; i < count; i++) {
        w[i] = digits[count - 1 - i];
    }
    w[count] = 0;
    return text;
}

vexel_string string_num_uint64(const uint64_t p_num, const vexel_int p_base) {
    return out(unsigned_text(p_num, p_base, false));
}
vexel_string string_num_uint64_capitalized(const uint64_t p_num, const vexel_int p_base,
                                           const vexel_bool p_capitalize) {
    return out(unsigned_text(p_num, p_base, p_capitalize));
}

} // namespace

// Pastes the entry's name together from the function's: FILL(c, string_new) becomes
// c.vexel_string_new = string_new. A function here must therefore be named like its entry without
// the prefix, and its signature must match, or the assignment does not compile.
#define FILL(m_record, m_name) m_record.vexel_##m_name = m_name

// Points the string entries of four versioned tables at the functions above. Entries are assigned
// by name, so the order of these lines is free; a new function needs its own line here to be
// reachable through the table. Entries not named here are left as they were.
void vexel_api_fill_string(VexelApiTables &r_tables) {
    vexel_core_api &c = r_tables.core_1_0;
    FILL(c, char_string_length);
    FILL(c, char_string_get_data);
    FILL(c, char_string_destroy);
    FILL(c, string_new);
    FILL(c, string_new_copy);
    FILL(c, string_new_with_wide_string);
    FILL(c, string_operator_index);
    FILL(c, string_operator_index_const);
    FILL(c, string_wide_str);
    FILL(c, string_operator_equal);
    FILL(c, string_operator_less);
    FILL(c, string_operator_add);
    FILL(c, string_length);
    FILL(c, string_casecmp_to);
    FILL(c, string_nocasecmp_to);
    FILL(c, string_naturalnocasecmp_to);
    FILL(c, string_begins_with);
    FILL(c, string_begins_with_char_array);
    FILL(c, string_bigrams);
    FILL(c, string_chr);
    FILL(c, string_ends_with);
    FILL(c, string_find);
    FILL(c, string_find_from);
    FILL(c, string_findmk);
    FILL(c, string_findmk_from);
    FILL(c, string_findmk_from_in_place);
    FILL(c, string_findn);
    FILL(c, string_findn_from);
    // Written out because the entry and the function differ in name, which FILL cannot express.
    // The other two direct assignments below share an implementation in the same way.
    c.vexel_string_find_last = string_rfind; // the same search
    FILL(c, string_format);
    FILL(c, string_format_with_custom_placeholder);
    FILL(c, string_hex_encode_buffer);
    FILL(c, string_hex_to_int);
    c.vexel_string_hex_to_int_with_prefix = string_hex_to_int; // the same call, prefix required
    FILL(c, string_insert);
    FILL(c, string_is_numeric);
    FILL(c, string_is_subsequence_of);
    FILL(c, string_is_subsequence_ofi);
    FILL(c, string_lpad);
    FILL(c, string_lpad_with_custom_character);
    FILL(c, string_match);
    FILL(c, string_matchn);
    FILL(c, string_md5);
    FILL(c, string_num);
    FILL(c, string_num_int64);
    FILL(c, string_num_int64_capitalized);
    FILL(c, string_num_real);
    FILL(c, string_num_scientific);
    FILL(c, string_num_with_decimals);
    FILL(c, string_pad_decimals);
    FILL(c, string_pad_zeros);
    FILL(c, string_replace_first);
    FILL(c, string_replace);
    FILL(c, string_replacen);
    FILL(c, string_rfind);
    FILL(c, string_rfindn);
    FILL(c, string_rfind_from);
    FILL(c, string_rfindn_from);
    FILL(c, string_rpad);
    FILL(c, string_rpad_with_custom_character);
    FILL(c, string_similarity);
    FILL(c, string_sprintf);
    FILL(c, string_substr);
    FILL(c, string_to_double);
    FILL(c, string_to_float);
    FILL(c, string_to_int);
    FILL(c, string_camelcase_to_underscore);
    FILL(c, string_camelcase_to_underscore_lowercased);
    FILL(c, string_capitalize);
    FILL(c, string_char_to_double);
    FILL(c, string_char_to_int);
    FILL(c, string_wide_to_int);
    FILL(c, string_char_to_int_with_len);
    FILL(c, string_wide_to_int64_with_len);
    FILL(c, string_hex_to_int64);
    FILL(c, string_hex_to_int64_with_prefix);
    FILL(c, string_to_int64);
    FILL(c, string_wide_to_double);
    FILL(c, string_get_slice_count);
    FILL(c, string_get_slice);
    FILL(c, string_get_slicec);
    FILL(c, string_split);
    FILL(c, string_split_allow_empty);
    FILL(c, string_split_floats);
    FILL(c, string_split_floats_allow_empty);
    FILL(c, string_split_floats_mk);
    FILL(c, string_split_floats_mk_allow_empty);
    FILL(c, string_split_ints);
    FILL(c, string_split_ints_allow_empty);
    FILL(c, string_split_ints_mk);
    FILL(c, string_split_ints_mk_allow_empty);
    FILL(c, string_split_spaces);
    FILL(c, string_char_lowercase);
    FILL(c, string_char_uppercase);
    FILL(c, string_to_lower);
    FILL(c, string_to_upper);
    FILL(c, string_get_basename);
    FILL(c, string_get_extension);
    FILL(c, string_left);
    FILL(c, string_ord_at);
    FILL(c, string_plus_file);
    FILL(c, string_right);
    FILL(c, string_strip_edges);
    FILL(c, string_strip_escapes);
    FILL(c, string_erase);
    FILL(c, string_ascii);
    c.vexel_string_ascii_extended = string_ascii; // the same operation
    FILL(c, string_utf8);
    FILL(c, string_parse_utf8);
    FILL(c, string_parse_utf8_with_len);
    FILL(c, string_chars_to_utf8);
    FILL(c, string_chars_to_utf8_with_len);
    FILL(c, string_hash);
    FILL(c, string_hash64);
    FILL(c, string_hash_chars);
    FILL(c, string_hash_chars_with_len);
    FILL(c, string_hash_wide_chars);
    FILL(c, string_hash_wide_chars_with_len);
    FILL(c, string_md5_buffer);
    FILL(c, string_md5_text);
    FILL(c, string_sha256_buffer);
    FILL(c, string_sha256_text);
    FILL(c, string_empty);
    FILL(c, string_get_base_dir);
    FILL(c, string_get_file);
    FILL(c, string_humanize_size);
    FILL(c, string_is_abs_path);
    FILL(c, string_is_rel_path);
    FILL(c, string_is_resource_file);
    FILL(c, string_path_to);
    FILL(c, string_path_to_file);
    FILL(c, string_simplify_path);
    FILL(c, string_c_escape);
    FILL(c, string_c_escape_multiline);
    FILL(c, string_c_unescape);
    FILL(c, string_http_escape);
    FILL(c, string_http_unescape);
    FILL(c, string_json_escape);
    FILL(c, string_word_wrap);
    FILL(c, string_xml_escape);
    FILL(c, string_xml_escape_with_quotes);
    FILL(c, string_xml_unescape);
    FILL(c, string_percent_decode);
    FILL(c, string_percent_encode);
    FILL(c, string_is_valid_float);
    FILL(c, string_is_valid_hex_number);
    FILL(c, string_is_valid_html_color);
    FILL(c, string_is_valid_identifier);
    FILL(c, string_is_valid_integer);
    FILL(c, string_is_valid_ip_address);
    FILL(c, string_destroy);
    FILL(c, string_name_new);
    FILL(c, string_name_new_data);
    FILL(c, string_name_get_name);
    FILL(c, string_name_get_hash);
    FILL(c, string_name_get_data_unique_pointer);
    FILL(c, string_name_operator_equal);
    FILL(c, string_name_operator_less);
    FILL(c, string_name_destroy);

    // Later additions go into the tables of their own versions, not into core_1_0, so the FILL
    // lines from here on must name the matching record.
    vexel_core_1_1_api &c11 = r_tables.core_1_1;
    FILL(c11, string_dedent);
    FILL(c11, string_trim_prefix);
    FILL(c11, string_trim_suffix);
    FILL(c11, string_rstrip);
    FILL(c11, string_rsplit);
    vexel_core_1_2_api &c12 = r_tables.core_1_2;
    FILL(c12, string_count);
    FILL(c12, string_countn);
    vexel_core_1_3_api &c13 = r_tables.core_1_3;
    FILL(c13, string_join);
    FILL(c13, string_num_uint64);
    FILL(c13, string_num_uint64_capitalized);
}
