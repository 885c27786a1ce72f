// The String, CharString and StringName entries of the function table, called through the table as
// a library calls them.
#include "modules/vxnative/vexel_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/string/string_name.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/variant/variant.h"
#include "modules/vxnative/vexel_api_records.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Runs during static initialization, before main, so the table must already be obtainable then.
// The three pointers below are derived from this one in declaration order, so they have to stay
// after it and in this sequence.
const vexel_core_api *api = VexelApi::get_core_api();
// Each table holds the address of the following version's table in next. The casts are unchecked:
// what each pointer reaches depends entirely on the chain being linked in the order 1.1, 1.2, 1.3.
const vexel_core_1_1_api *api_1_1 = reinterpret_cast<const vexel_core_1_1_api *>(api->next);
const vexel_core_1_2_api *api_1_2 = reinterpret_cast<const vexel_core_1_2_api *>(api_1_1->next);
const vexel_core_1_3_api *api_1_3 = reinterpret_cast<const vexel_core_1_3_api *>(api_1_2->next);

// A table String the test owns.
class S {
public:
    // Public because some entries, such as vexel_string_find, take a String record by value.
    // Passing it that way hands over no ownership: the destructor below still releases it once.
    vexel_string record;
    explicit S(const char *p_utf8) { record = api->vexel_string_chars_to_utf8(p_utf8); }
    // Takes over a record some entry returned. The caller must not destroy its own copy of that
    // record afterwards, as both name the same String.
    explicit S(const vexel_string &p_taken) : record(p_taken) {}
    ~S() { api->vexel_string_destroy(&record); }
    // A member-wise copy would duplicate the record without a new String behind it, and both
    // destructors would then release the same one.
    S(const S &) = delete;
    S &operator=(const S &) = delete;
    // Lets a test write &abc where the table wants a record address. The result is const, so tests
    // of entries that modify a String, such as vexel_string_erase, use a plain vexel_string and
    // destroy it themselves.
    const vexel_string *operator&() const { return &record; }
};

// The text of a String record, read back through the table's UTF-8 entries.
std::string text_of(const vexel_string *p_string) {
    // The CharString owns the bytes that get_data points to, so they are copied into text before
    // it is destroyed. Building the std::string stops at the first zero byte, so the length
    // comparison also fails if a zero sits inside the text. The String itself stays with the
    // caller.
    vexel_char_string utf8 = api->vexel_string_utf8(p_string);
    std::string text = api->vexel_char_string_get_data(&utf8);
    EXPECT_EQ(api->vexel_char_string_length(&utf8), (int)text.size());
    api->vexel_char_string_destroy(&utf8);
    return text;
}
// The text of a returned String, which is released.
std::string take(vexel_string p_string) {
    // The returned text is built before owner goes out of scope, so the String is still alive
    // while it is read and is released exactly once, also when an expectation in text_of fails.
    S owner(p_string);
    return text_of(&owner.record);
}

// The String elements of a returned Array, which is released.
std::vector<std::string> strings_of(vexel_array p_array) {
    std::vector<std::string> texts;
    // The engine's own Array type is used for reading, so the check does not depend on the table's
    // array entries. The texts are copied out before the record is destroyed, and the caller must
    // not use its record again.
    const Array &array = vexel_api_value<Array>(&p_array);
    for (int i = 0; i < array.size(); i++) {
        texts.push_back(String(array[i]).utf8().get_data());
    }
    api->vexel_array_destroy(&p_array);
    return texts;
}

// Works like strings_of, but also checks the stored type of each element, since the cast to double
// alone would not show which type the split produced.
std::vector<double> reals_of(vexel_array p_array) {
    std::vector<double> values;
    const Array &array = vexel_api_value<Array>(&p_array);
    for (int i = 0; i < array.size(); i++) {
        EXPECT_EQ(array[i].get_type(), Variant::REAL);
        values.push_back((double)array[i]);
    }
    api->vexel_array_destroy(&p_array);
    return values;
}

// Expected lists with several elements appear in parentheses, as in (Texts{"a", "b"}), because the
// preprocessor would otherwise split the macro's arguments at the comma inside the braces.
typedef std::vector<std::string> Texts;

TEST(VexelApiStringTest, ConstructionCopiesAndRelease) {
    vexel_string empty;
    api->vexel_string_new(&empty);
    EXPECT_EQ(api->vexel_string_length(&empty), 0);
    EXPECT_TRUE(api->vexel_string_empty(&empty));
    // Even an empty String must give a readable zero unit: a library may walk wide_str up to its
    // terminator without asking for the length first.
    EXPECT_EQ(api->vexel_string_wide_str(&empty)[0], 0);
    EXPECT_EQ(api->vexel_string_operator_index_const(&empty, 0), 0);

    vexel_string copy;
    {
        S original("héllo");
        api->vexel_string_new_copy(&copy, &original);
        EXPECT_TRUE(api->vexel_string_operator_equal(&copy, &original));
    }
    EXPECT_EQ(text_of(&copy), "héllo"); // the copy outlives its source
    // The length counts code units, not UTF-8 bytes: é takes two bytes, so the source literal has
    // six bytes but the String has length 5.
    EXPECT_EQ(api->vexel_string_length(&copy), 5);
    api->vexel_string_destroy(&copy);
    api->vexel_string_destroy(&empty);

    // The 'x' behind the zero shows up in the result if an entry reads past the terminator. Size
    // -1 means up to the zero, 3 cuts the text earlier, and 100 is only an upper limit, so reading
    // must still stop at the zero. A null pointer gives an empty String whatever the size.
    const vexel_char_type wide[] = {'a', 'b', 'c', 'd', 'e', 'f', 0, 'x'};
    const vexel_char_type zero_first[] = {0, 'a', 0};
    const struct {
        const vexel_char_type *contents;
        int size;
        const char *expected;
    } cases[] = {
        {wide, -1, "abcdef"}, {wide, 3, "abc"},     {wide, 100, "abcdef"},
        {wide, 0, ""},        {zero_first, -1, ""}, {nullptr, 5, ""},
    };
    for (const auto &c : cases) {
        vexel_string made;
        api->vexel_string_new_with_wide_string(&made, c.contents, c.size);
        EXPECT_EQ(text_of(&made), c.expected) << c.size;
        api->vexel_string_destroy(&made);
    }
}

TEST(VexelApiStringTest, CodeUnitAccess) {
    S abc("abc");
    EXPECT_EQ(api->vexel_string_operator_index_const(&abc, 1), 'b');
    EXPECT_EQ(api->vexel_string_operator_index_const(&abc, 3), 0); // the terminator
    EXPECT_EQ(api->vexel_string_operator_index_const(&abc, 4), 0); // the size
    EXPECT_EQ(api->vexel_string_ord_at(&abc, 2), 'c');
    {
        ReportCounter reports;
        // Three calls, three reports. For "abc" the const operator accepts indices up to 4, so 5
        // is the first one too high. ord_at is stricter: its limit is the length, so it reports
        // index 3, which the operator answers with the terminator. Reports are numbered from zero,
        // so error(2) belongs to ord_at.
        EXPECT_EQ(api->vexel_string_operator_index_const(&abc, 5), 0);
        EXPECT_EQ(api->vexel_string_operator_index_const(&abc, -1), 0);
        EXPECT_EQ(api->vexel_string_ord_at(&abc, 3), 0);
        EXPECT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(2), "Index p_idx = 3 is out of bounds (length() = 3).");
    }

    // A write through the address changes this String alone, not one that shared its storage.
    vexel_string shared;
    api->vexel_string_new_copy(&shared, &abc);
    // The write below goes through a bare pointer that the table cannot observe, so asking for the
    // address is the moment at which the String must get storage of its own. The assertion after
    // it stops the test before a null pointer is written to.
    vexel_char_type *unit = api->vexel_string_operator_index(&shared, 0);
    ASSERT_NE(unit, nullptr);
    *unit = 'X';
    EXPECT_EQ(text_of(&shared), "Xbc");
    EXPECT_EQ(text_of(&abc), "abc");
    {
        ReportCounter reports;
        EXPECT_EQ(api->vexel_string_operator_index(&shared, 3), nullptr); // the terminator is not writable
        EXPECT_EQ(api->vexel_string_operator_index(&shared, -1), nullptr);
        EXPECT_EQ(reports.count(), 2);
    }
    api->vexel_string_destroy(&shared);
}

TEST(VexelApiStringTest, Comparisons) {
    S a("a"), empty(""), ab("ab"), upper("ABC"), lower("abc");
    EXPECT_EQ(api->vexel_string_casecmp_to(&a, &empty), 1);
    EXPECT_EQ(api->vexel_string_casecmp_to(&empty, &empty), 0);
    EXPECT_EQ(api->vexel_string_casecmp_to(&empty, &a), -1);
    EXPECT_EQ(api->vexel_string_casecmp_to(&ab, &a), 1);
    EXPECT_EQ(api->vexel_string_casecmp_to(&a, &ab), -1);
    // Comparison goes by code unit: 'A' is 65 and 'a' is 97, so "ABC" sorts before "abc". Ignoring
    // case, the two are equal.
    EXPECT_EQ(api->vexel_string_casecmp_to(&upper, &lower), -1);
    EXPECT_EQ(api->vexel_string_nocasecmp_to(&upper, &lower), 0);
    EXPECT_TRUE(api->vexel_string_operator_less(&empty, &a));
    EXPECT_FALSE(api->vexel_string_operator_less(&a, &a));
    EXPECT_EQ(take(api->vexel_string_operator_add(&a, &ab)), "aab");

    // The C-string entry and the String entry differ for an empty text: this one answers false
    // even for an empty prefix, while vexel_string_begins_with below answers true. A null prefix
    // is answered with false.
    EXPECT_FALSE(api->vexel_string_begins_with_char_array(&empty, ""));
    EXPECT_TRUE(api->vexel_string_begins_with_char_array(&lower, ""));
    EXPECT_TRUE(api->vexel_string_begins_with_char_array(&lower, "ab"));
    EXPECT_FALSE(api->vexel_string_begins_with_char_array(&lower, "abcd"));
    EXPECT_FALSE(api->vexel_string_begins_with_char_array(&lower, nullptr));
    EXPECT_TRUE(api->vexel_string_begins_with(&empty, &empty));
    EXPECT_TRUE(api->vexel_string_ends_with(&lower, &empty));
}

TEST(VexelApiStringTest, Searches) {
    S text("abcabc"), bc("bc"), empty(""), upper("BC");
    EXPECT_EQ(api->vexel_string_find(&text, bc.record), 1);
    // "bc" occurs at 1 and 4, so a search from 2 finds the second one. A negative start finds
    // nothing; it is not treated as 0.
    EXPECT_EQ(api->vexel_string_find_from(&text, bc.record, 2), 4);
    EXPECT_EQ(api->vexel_string_find_from(&text, bc.record, -1), -1);
    EXPECT_EQ(api->vexel_string_find(&empty, bc.record), -1);
    EXPECT_EQ(api->vexel_string_findn(&text, upper.record), 1);
    EXPECT_EQ(api->vexel_string_rfind(&text, bc.record), 4);
    EXPECT_EQ(api->vexel_string_find_last(&text, bc.record), 4);
    // The start is the highest position at which a match may begin. The match at 4 begins after 3,
    // so the one at 1 is returned.
    EXPECT_EQ(api->vexel_string_rfind_from(&text, bc.record, 3), 1);
    EXPECT_EQ(api->vexel_string_rfindn(&text, upper.record), 4);

    S dashed("a-b");
    Array signs, letters;
    ASSERT_EQ(signs.push_back(String("+")), OK);
    ASSERT_EQ(signs.push_back(String("-")), OK);
    ASSERT_EQ(letters.push_back(String("x")), OK);
    ASSERT_EQ(letters.push_back(String("y")), OK);
    // -7 is a value no search stores, so the checks on key prove that the entry wrote it.
    int key = -7;
    // The return value is the position in the text, and key receives the index of the element that
    // matched. Both happen to be 1 here: '-' is at position 1 of "a-b" and is the second element
    // of signs.
    EXPECT_EQ(api->vexel_string_findmk_from_in_place(&dashed, reinterpret_cast<const vexel_array *>(&signs), 0, &key),
              1);
    EXPECT_EQ(key, 1);
    key = -7;
    EXPECT_EQ(api->vexel_string_findmk_from_in_place(&dashed, reinterpret_cast<const vexel_array *>(&letters), 0, &key),
              -1);
    // A failed search still changes key, so only the return value tells whether anything was
    // found.
    EXPECT_EQ(key, 1); // the last key tried
    EXPECT_EQ(api->vexel_string_findmk(&dashed, reinterpret_cast<const vexel_array *>(&signs)), 1);

    S aaaa("aaaa"), aa("aa"), mixed("AbAB"), lower_ab("ab");
    // Matches do not overlap: "aa" is counted at 0 and 2 of "aaaa", giving 2 rather than 3. A
    // range of 0, 0 covers the whole text, and a negative start gives 0.
    EXPECT_EQ(api_1_2->vexel_string_count(&aaaa, aa.record, 0, 0), 2);
    EXPECT_EQ(api_1_2->vexel_string_count(&aaaa, aa.record, 1, 3), 1);
    EXPECT_EQ(api_1_2->vexel_string_count(&aaaa, aa.record, -1, 0), 0);
    EXPECT_EQ(api_1_2->vexel_string_countn(&mixed, lower_ab.record, 0, 0), 2);
}

TEST(VexelApiStringTest, TextToNumbers) {
    const struct {
        const char *text;
        int value;
        // Reports expected from one call. The loop makes two calls for each text, one through each
        // entry, hence the factor of 2 in its last check.
        int reports;
    } hex[] = {{"0xff", 255, 0}, {"-0xff", -255, 0}, {"ff", 0, 1}, {"fff", 0, 1}};
    for (const auto &c : hex) {
        S text(c.text);
        ReportCounter reports;
        EXPECT_EQ(api->vexel_string_hex_to_int(&text), c.value) << c.text;
        EXPECT_EQ(api->vexel_string_hex_to_int_with_prefix(&text), c.value) << c.text;
        EXPECT_EQ(reports.count(), 2 * c.reports) << c.text;
    }
    S fff("fff");
    {
        ReportCounter reports;
        (void)api->vexel_string_hex_to_int(&fff);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_NE(reports.last().message.find("Invalid hexadecimal notation prefix in string \"fff\"."),
                  std::string::npos);
    }
    S ff("ff");
    // Unlike vexel_string_hex_to_int, which gives 0 for "ff" and reports the absent prefix, the
    // 64-bit entry reads the digits without one.
    EXPECT_EQ(api->vexel_string_hex_to_int64(&ff), 255);

    S number("-12"), decimal("12.75"), big("99999999999");
    EXPECT_EQ(api->vexel_string_to_int(&number), -12);
    // Reading stops at the decimal point, so the fraction is dropped and not rounded: 12.75 gives
    // 12.
    EXPECT_EQ(api->vexel_string_to_int(&decimal), 12);
    EXPECT_EQ(api->vexel_string_to_int64(&big), 99999999999LL);
    EXPECT_DOUBLE_EQ(api->vexel_string_to_double(&decimal), 12.75);
    EXPECT_FLOAT_EQ(api->vexel_string_to_float(&decimal), 12.75f);
    // These entries read the characters passed to them, not a String, so the first argument can be
    // null.
    EXPECT_EQ(api->vexel_string_char_to_int(nullptr, "42.9"), 42);
    EXPECT_EQ(api->vexel_string_char_to_int_with_len(nullptr, "12345", 2), 12);
    EXPECT_EQ(api->vexel_string_char_to_int_with_len(nullptr, "12345", 0), 0);
    const vexel_char_type wide[] = {'x', '-', '7', '8', 'z', 0};
    // Characters that form no number are passed over: 'x' is skipped and 'z' adds nothing, leaving
    // -78. With a length of 3 only "x-7" is seen, which gives -7.
    EXPECT_EQ(api->vexel_string_wide_to_int(nullptr, wide), -78);
    EXPECT_EQ(api->vexel_string_wide_to_int64_with_len(nullptr, wide, 3), -7);
    const vexel_char_type real[] = {' ', '2', '.', '5', 'q', 0};
    const vexel_char_type *end = nullptr;
    EXPECT_DOUBLE_EQ(api->vexel_string_wide_to_double(nullptr, real, &end), 2.5);
    // end receives the address of the first unit not used. The leading space and "2.5" take four
    // units, so it points at 'q'.
    EXPECT_EQ(end, real + 4);

    const struct {
        const char *text;
        // The rule is an optional minus followed by digits only. A lone "-" passes, so a true
        // answer does not promise that there is a digit; a plus sign or a decimal point fails.
        bool numeric;
    } numeric[] = {{"-", true}, {"007", true}, {"-12", true}, {"", false}, {"1.5", false}, {"+1", false}};
    for (const auto &c : numeric) {
        S text(c.text);
        EXPECT_EQ(api->vexel_string_is_numeric(&text), c.numeric) << c.text;
    }
}

TEST(VexelApiStringTest, NumbersToText) {
    EXPECT_EQ(take(api->vexel_string_num(1.5)), "1.5");
    EXPECT_EQ(take(api->vexel_string_num(100.0)), "100");
    EXPECT_EQ(take(api->vexel_string_num_with_decimals(1.23456, 2)), "1.23");
    // The number of decimals is a maximum: zeros at the end are dropped, so 2.0 with three
    // decimals is "2".
    EXPECT_EQ(take(api->vexel_string_num_with_decimals(2.0, 3)), "2");
    // A negative value is written as a minus sign and its magnitude, not as a two's complement bit
    // pattern.
    EXPECT_EQ(take(api->vexel_string_num_int64(-255, 16)), "-ff");
    EXPECT_EQ(take(api->vexel_string_num_int64_capitalized(255, 16, true)), "FF");
    const struct {
        double value;
        const char *text;
    } reals[] = {{3.0, "3.0"}, {0.25, "0.25"}, {-1.5, "-1.5"}, {2.999999999, "3.000000"}, {0.1, "0.1"}, {-0.0, "0.0"}};
    // Unlike vexel_string_num, which writes 100.0 as "100", this entry keeps a decimal part, so
    // the text still reads as a real number. Negative zero loses its sign.
    for (const auto &c : reals) {
        EXPECT_EQ(take(api->vexel_string_num_real(c.value)), c.text) << c.value;
    }
    EXPECT_EQ(take(api->vexel_string_num_scientific(1e20)), "1e+20");

    // Zero needs care in code that produces digits by repeated division, which would otherwise
    // produce none at all.
    EXPECT_EQ(take(api_1_3->vexel_string_num_uint64(0, 7)), "0");
    EXPECT_EQ(take(api_1_3->vexel_string_num_uint64(255, 16)), "ff");
    EXPECT_EQ(take(api_1_3->vexel_string_num_uint64_capitalized(255, 16, true)), "FF");
    EXPECT_EQ(take(api_1_3->vexel_string_num_uint64(255, 10)), "255");
    // Treated as signed, this value would come out as -1. The base 2 case below yields the longest
    // possible text, 64 digits.
    EXPECT_EQ(take(api_1_3->vexel_string_num_uint64(UINT64_MAX, 10)), "18446744073709551615");
    EXPECT_EQ(take(api_1_3->vexel_string_num_uint64(UINT64_MAX, 2)), std::string(64, '1'));

    const uint8_t bytes[] = {0x00, 0x0f, 0xa0};
    // Each byte gives exactly two digits, so 0x0f keeps its leading zero. A length of zero or
    // below gives an empty text.
    EXPECT_EQ(take(api->vexel_string_hex_encode_buffer(bytes, 3)), "000fa0");
    EXPECT_EQ(take(api->vexel_string_hex_encode_buffer(bytes, 0)), "");
    EXPECT_EQ(take(api->vexel_string_hex_encode_buffer(bytes, -1)), "");
    const uint8_t digest[16] = {0xd4, 0x1d, 0x8c, 0xd9, 0x8f, 0x00, 0xb2, 0x04,
                                0xe9, 0x80, 0x09, 0x98, 0xec, 0xf8, 0x42, 0x7e};
    // This entry only formats 16 bytes that are already a digest; it hashes nothing. The expected
    // text is the one vexel_string_md5_text gives for an empty String in EncodingsAndHashes.
    EXPECT_EQ(take(api->vexel_string_md5(digest)), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(take(api->vexel_string_humanize_size(1023)), "1023 B");
    // The unit changes at 1024, and 1536 / 1024 is 1.5, written with two decimals.
    EXPECT_EQ(take(api->vexel_string_humanize_size(1536)), "1.50 KiB");
}

TEST(VexelApiStringTest, SlicesAndSplits) {
    S list("a,b,,c");
    // "a,b,,c" has four slices, 0 to 3. Slice 2 is empty and slice 4 does not exist, yet both come
    // back as an empty text; only the slice count tells them apart.
    EXPECT_EQ(take(api->vexel_string_get_slicec(&list, ',', 2)), "");
    EXPECT_EQ(take(api->vexel_string_get_slicec(&list, ',', 3)), "c");
    EXPECT_EQ(take(api->vexel_string_get_slicec(&list, ',', 4)), "");
    EXPECT_EQ(take(api->vexel_string_get_slicec(&list, ',', 0)), "a");
    S abc("abc"), x("x"), comma(",");
    // When the delimiter does not occur, the whole text is returned whatever slice number is asked
    // for.
    EXPECT_EQ(take(api->vexel_string_get_slice(&abc, x.record, 5)), "abc");
    EXPECT_EQ(take(api->vexel_string_get_slice(&list, comma.record, 3)), "c");
    EXPECT_EQ(api->vexel_string_get_slice_count(&list, comma.record), 4);

    S gaps("a,,b"), empty("");
    EXPECT_EQ(strings_of(api->vexel_string_split(&gaps, &comma)), (Texts{"a", "b"}));
    EXPECT_EQ(strings_of(api->vexel_string_split_allow_empty(&gaps, &comma)), (Texts{"a", "", "b"}));
    // An empty text has no parts when empty ones are dropped, but one empty part when they are
    // kept. An empty delimiter does not split at all.
    EXPECT_EQ(strings_of(api->vexel_string_split(&empty, &comma)), Texts{});
    EXPECT_EQ(strings_of(api->vexel_string_split_allow_empty(&empty, &comma)), Texts{""});
    EXPECT_EQ(strings_of(api->vexel_string_split(&abc, &empty)), Texts{"abc"});

    S floats("1,2.5"), exponent("1e2"), e("e");
    EXPECT_EQ(reals_of(api->vexel_string_split_floats(&floats, &comma)), (std::vector<double>{1.0, 2.5}));
    // Each part is read from its first unit, as far as the text forms a number.
    EXPECT_EQ(reals_of(api->vexel_string_split_floats(&exponent, &e)), (std::vector<double>{100.0, 2.0}));
    S ints("1,,22");
    vexel_array parts = api->vexel_string_split_ints_allow_empty(&ints, &comma);
    // The empty part between the commas becomes 0. Converting the Array to text checks its size,
    // order and values in one comparison.
    EXPECT_EQ(String(Variant(vexel_api_value<Array>(&parts))), "[1, 0, 22]");
    api->vexel_array_destroy(&parts);

    S words("  two words\there ");
    EXPECT_EQ(strings_of(api->vexel_string_split_spaces(&words)), (Texts{"two", "words", "here"}));
    EXPECT_EQ(strings_of(api->vexel_string_bigrams(&abc)), (Texts{"ab", "bc"}));

    S three("a,b,c");
    auto rsplit = [&](const S &p_text, bool p_allow_empty, int p_maxsplit) {
        // Two kinds of ownership meet here: every String fetched from the pool array is released
        // by take, and the array itself is destroyed after the loop.
        vexel_pool_string_array parts = api_1_1->vexel_string_rsplit(&p_text, &comma, p_allow_empty, p_maxsplit);
        Texts texts;
        for (int i = 0; i < api->vexel_pool_string_array_size(&parts); i++) {
            texts.push_back(take(api->vexel_pool_string_array_get(&parts, i)));
        }
        api->vexel_pool_string_array_destroy(&parts);
        return texts;
    };
    // The limit counts splits made from the right, so a limit of 1 separates only "c". A limit of
    // 0 means no limit.
    EXPECT_EQ(rsplit(three, true, 1), (Texts{"a,b", "c"}));
    EXPECT_EQ(rsplit(three, true, 0), (Texts{"a", "b", "c"}));
    EXPECT_EQ(rsplit(gaps, false, 0), (Texts{"a", "b"}));
}

TEST(VexelApiStringTest, Editing) {
    S abcdef("abcdef"), xy("xy");
    EXPECT_EQ(take(api->vexel_string_left(&abcdef, 0)), "");
    EXPECT_EQ(take(api->vexel_string_left(&abcdef, -2)), "");
    EXPECT_EQ(take(api->vexel_string_left(&abcdef, 2)), "ab");
    EXPECT_EQ(take(api->vexel_string_left(&abcdef, 6)), "abcdef");
    // The number is the position to start from, not a count of units: 4 gives "ef", where a count
    // would give "cdef".
    EXPECT_EQ(take(api->vexel_string_right(&abcdef, 4)), "ef");
    EXPECT_EQ(take(api->vexel_string_substr(&abcdef, 1, 3)), "bcd");
    EXPECT_EQ(take(api->vexel_string_substr(&abcdef, 4, -1)), "ef");
    EXPECT_EQ(take(api->vexel_string_insert(&abcdef, 2, xy.record)), "abxycdef");
    EXPECT_EQ(take(api->vexel_string_insert(&abcdef, -1, xy.record)), "abcdef");
    S cd("cd");
    EXPECT_EQ(take(api->vexel_string_replace(&abcdef, cd.record, xy.record)), "abxyef");
    EXPECT_EQ(take(api->vexel_string_lpad(&xy, 4)), "  xy");
    // The number is the width to reach, and the padding text is added once for each unit that is
    // short. "xy" is two short of 4, so "cd" is added twice and the result is six units long.
    EXPECT_EQ(take(api->vexel_string_rpad_with_custom_character(&xy, 4, &cd)), "xycdcd");
    S padded("  hi\t\n");
    EXPECT_EQ(take(api->vexel_string_strip_edges(&padded, true, false)), "hi\t\n");
    EXPECT_EQ(take(api->vexel_string_to_upper(&abcdef)), "ABCDEF");
    EXPECT_EQ(api->vexel_string_char_uppercase('q'), 'Q');
    EXPECT_EQ(api->vexel_string_char_lowercase('Q'), 'q');
    EXPECT_EQ(take(api->vexel_string_chr('z')), "z");
    EXPECT_EQ(take(api->vexel_string_chr(0)), "");

    vexel_string erased;
    api->vexel_string_new_copy(&erased, &abcdef);
    // Erases in place, two units from position 1, which removes "bc". The check on abcdef
    // afterwards shows that the String it was copied from is unaffected.
    api->vexel_string_erase(&erased, 1, 2);
    EXPECT_EQ(text_of(&erased), "adef");
    EXPECT_EQ(text_of(&abcdef), "abcdef");
    api->vexel_string_destroy(&erased);

    S ab("ab"), x("x"), empty(""), abc("abc"), bc("bc"), spaced("abc  "), space(" "), aaa("aaa"), a("a");
    EXPECT_EQ(take(api_1_1->vexel_string_trim_prefix(&abc, &ab)), "c");
    EXPECT_EQ(take(api_1_1->vexel_string_trim_prefix(&abc, &x)), "abc");
    EXPECT_EQ(take(api_1_1->vexel_string_trim_prefix(&abc, &empty)), "abc");
    EXPECT_EQ(take(api_1_1->vexel_string_trim_suffix(&abc, &bc)), "a");
    EXPECT_EQ(take(api_1_1->vexel_string_rstrip(&spaced, &space)), "abc");
    // rstrip removes trailing characters for as long as they match, so "aaa" is used up entirely,
    // while trim_suffix above removes its suffix as one piece.
    EXPECT_EQ(take(api_1_1->vexel_string_rstrip(&aaa, &a)), "");
    S indented("    one\n    two\n");
    EXPECT_EQ(take(api_1_1->vexel_string_dedent(&indented)), "one\ntwo\n");

    S wrap("abcdef"), spaced_words("ab cd ef"), lines("ab\ncd");
    EXPECT_EQ(take(api->vexel_string_word_wrap(&wrap, 3)), "abcd\nef");
    EXPECT_EQ(take(api->vexel_string_word_wrap(&spaced_words, 5)), "ab\ncd ef");
    EXPECT_EQ(take(api->vexel_string_word_wrap(&lines, 10)), "ab\ncd");
    EXPECT_EQ(take(api->vexel_string_word_wrap(&empty, 3)), "");
}

TEST(VexelApiStringTest, Formatting) {
    S text("{0} and {1}"), named("{who} is {age}");
    Array values;
    ASSERT_EQ(values.push_back(String("x")), OK);
    ASSERT_EQ(values.push_back(2), OK);
    // The entry takes the address of a Variant, so the Array is first wrapped in a named one that
    // lives through the call. An Array fills placeholders by index, a Dictionary by key.
    const Variant as_array = values;
    EXPECT_EQ(take(api->vexel_string_format(&text, reinterpret_cast<const vexel_variant *>(&as_array))), "x and 2");
    Dictionary person;
    person["who"] = "Ann";
    person["age"] = 7;
    const Variant as_dictionary = person;
    EXPECT_EQ(take(api->vexel_string_format(&named, reinterpret_cast<const vexel_variant *>(&as_dictionary))),
              "Ann is 7");
    S dollars("$ and $");
    // "$" carries no index, so the values are used up in order: the first "$" becomes x, the
    // second 2.
    EXPECT_EQ(take(api->vexel_string_format_with_custom_placeholder(
                  &dollars, reinterpret_cast<const vexel_variant *>(&as_array), "$")),
              "x and 2");
    {
        ReportCounter reports;
        const Variant number = 5;
        // A value that is neither an Array nor a Dictionary leaves the text unchanged, so the
        // report is the only sign of the mistake.
        EXPECT_EQ(take(api->vexel_string_format(&text, reinterpret_cast<const vexel_variant *>(&number))),
                  "{0} and {1}");
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Invalid type: use Array or Dictionary.");
    }

    S good("%s-%d"), bad("%d %d");
    // Starts as true so that the first check proves sprintf clears the flag on success. On failure
    // the returned String holds the error message instead of a formatted text, so a caller has to
    // look at the flag.
    bool error = true;
    EXPECT_EQ(take(api->vexel_string_sprintf(&good, reinterpret_cast<const vexel_array *>(&values), &error)), "x-2");
    EXPECT_FALSE(error);
    Array one;
    ASSERT_EQ(one.push_back(1), OK);
    EXPECT_EQ(take(api->vexel_string_sprintf(&bad, reinterpret_cast<const vexel_array *>(&one), &error)),
              "not enough arguments for format string");
    EXPECT_TRUE(error);

    S joiner(", ");
    Array parts;
    ASSERT_EQ(parts.push_back(1), OK);
    ASSERT_EQ(parts.push_back(String("x")), OK);
    ASSERT_EQ(parts.push_back(2.5), OK);
    EXPECT_EQ(take(api_1_3->vexel_string_join(&joiner, reinterpret_cast<const vexel_array *>(&parts))), "1, x, 2.5");
}

TEST(VexelApiStringTest, PathsAndTests) {
    const struct {
        const char *path;
        bool absolute;
    } paths[] = {{"/", true}, {"\\", true}, {"C:/x", true}, {"a", false}, {"", false}, {"res://a", true}};
    for (const auto &c : paths) {
        S path(c.path);
        EXPECT_EQ(api->vexel_string_is_abs_path(&path), c.absolute) << c.path;
        EXPECT_EQ(api->vexel_string_is_rel_path(&path), !c.absolute) << c.path;
    }
    S resource("res://a/b.png"), sub_resource("res://a::b");
    EXPECT_TRUE(api->vexel_string_is_resource_file(&resource));
    EXPECT_FALSE(api->vexel_string_is_resource_file(&sub_resource));
    EXPECT_EQ(take(api->vexel_string_get_extension(&resource)), "png");
    EXPECT_EQ(take(api->vexel_string_get_file(&resource)), "b.png");
    EXPECT_EQ(take(api->vexel_string_get_base_dir(&resource)), "res://a");

    const struct {
        const char *text;
        // The "#" is optional, and six or eight hexadecimal digits must follow. The three-digit
        // form is rejected, as is any other character among the digits.
        bool valid;
    } colors[] = {{"#ff00ff", true}, {"ff00ff80", true}, {"#fff", false}, {"#", false}, {"#ff00fg", false}};
    for (const auto &c : colors) {
        S color(c.text);
        EXPECT_EQ(api->vexel_string_is_valid_html_color(&color), c.valid) << c.text;
    }
    S identifier("_a1"), integer("-12"), ip("192.168.0.1");
    EXPECT_TRUE(api->vexel_string_is_valid_identifier(&identifier));
    EXPECT_TRUE(api->vexel_string_is_valid_integer(&integer));
    EXPECT_TRUE(api->vexel_string_is_valid_ip_address(&ip));

    S quote("a\"b\n");
    EXPECT_EQ(take(api->vexel_string_c_escape(&quote)), "a\\\"b\\n");
    EXPECT_EQ(take(api->vexel_string_json_escape(&quote)), "a\\\"b\\n");
    S markup("<a & 'b'>");
    EXPECT_EQ(take(api->vexel_string_xml_escape(&markup)), "&lt;a &amp; 'b'&gt;");
    EXPECT_EQ(take(api->vexel_string_xml_escape_with_quotes(&markup)), "&lt;a &amp; &apos;b&apos;&gt;");
    S url("a b/é");
    EXPECT_EQ(take(api->vexel_string_http_escape(&url)), "a%20b%2F%C3%A9");
    // Both entries escape the UTF-8 bytes, so é becomes two escapes, and both escape the slash.
    // They differ in the case of the hexadecimal digits.
    EXPECT_EQ(take(api->vexel_string_percent_encode(&url)), "a%20b%2f%c3%a9");
}

TEST(VexelApiStringTest, EncodingsAndHashes) {
    S empty(""), a("a");
    EXPECT_EQ(api->vexel_string_hash(&empty), 5381u);
    // The hash starts at 5381 and for each unit multiplies by 33 and adds the unit: 5381 * 33 + 97
    // = 177670. The entries below must agree with it for the same text, whether it is given as a
    // String, narrow or wide characters.
    EXPECT_EQ(api->vexel_string_hash(&a), 177670u);
    EXPECT_EQ(api->vexel_string_hash_chars("a"), 177670u);
    EXPECT_EQ(api->vexel_string_hash_chars_with_len("abc", 1), 177670u);
    EXPECT_EQ(api->vexel_string_hash_chars_with_len("abc", 0), 5381u);
    const vexel_char_type wide[] = {'a', 0};
    EXPECT_EQ(api->vexel_string_hash_wide_chars(wide), 177670u);
    // A length of -1 hashes nothing and leaves the starting value, whereas for
    // vexel_string_new_with_wide_string it means up to the terminator.
    EXPECT_EQ(api->vexel_string_hash_wide_chars_with_len(wide, -1), 5381u);
    EXPECT_EQ(api->vexel_string_hash64(&a), 177670u);

    EXPECT_EQ(take(api->vexel_string_md5_text(&empty)), "d41d8cd98f00b204e9800998ecf8427e");
    vexel_pool_byte_array md5 = api->vexel_string_md5_buffer(&empty);
    ASSERT_EQ(api->vexel_pool_byte_array_size(&md5), 16);
    EXPECT_EQ(api->vexel_pool_byte_array_get(&md5, 0), 0xd4);
    EXPECT_EQ(api->vexel_pool_byte_array_get(&md5, 15), 0x7e);
    api->vexel_pool_byte_array_destroy(&md5);
    vexel_pool_byte_array sha = api->vexel_string_sha256_buffer(&empty);
    EXPECT_EQ(api->vexel_pool_byte_array_size(&sha), 32);
    EXPECT_EQ(api->vexel_pool_byte_array_get(&sha, 0), 0xe3);
    api->vexel_pool_byte_array_destroy(&sha);

    // ascii keeps the low byte of each code unit; both entries are the same operation.
    const vexel_char_type units[] = {0x141, 'b', 0};
    vexel_string wide_text;
    api->vexel_string_new_with_wide_string(&wide_text, units, -1);
    vexel_char_string ascii = api->vexel_string_ascii(&wide_text);
    vexel_char_string extended = api->vexel_string_ascii_extended(&wide_text);
    EXPECT_STREQ(api->vexel_char_string_get_data(&ascii), "Ab");
    EXPECT_STREQ(api->vexel_char_string_get_data(&extended), "Ab");
    api->vexel_char_string_destroy(&ascii);
    api->vexel_char_string_destroy(&extended);
    api->vexel_string_destroy(&wide_text);

    // A CharString that was never filled must still give a readable empty text, not null. The
    // record made here belongs to the test, which destroys it.
    vexel_char_string none = vexel_api_record<vexel_char_string>(CharString());
    EXPECT_EQ(api->vexel_char_string_length(&none), 0);
    EXPECT_STREQ(api->vexel_char_string_get_data(&none), "");
    api->vexel_char_string_destroy(&none);

    // parse_utf8 answers true for rejected input.
    vexel_string parsed;
    // The parse entries write into an existing String, so it has to be constructed first. The
    // three bytes in front of "ok" are the UTF-8 byte order mark, which does not become part of
    // the text.
    api->vexel_string_new(&parsed);
    EXPECT_FALSE(api->vexel_string_parse_utf8(&parsed, "\xef\xbb\xbfok"));
    EXPECT_EQ(text_of(&parsed), "ok");
    EXPECT_TRUE(api->vexel_string_parse_utf8_with_len(&parsed, "\xc0\x80", 2)); // overlong
    api->vexel_string_destroy(&parsed);
    // The length counts bytes: 'h' takes one and é two, so 3 ends exactly after the é.
    EXPECT_EQ(take(api->vexel_string_chars_to_utf8_with_len("h\xc3\xa9llo", 3)), "hé");
}

TEST(VexelApiStringTest, InternedNames) {
    vexel_string_name first, second, from_string, empty, empty_data;
    api->vexel_string_name_new_data(&first, "vexel_api_test_abc");
    api->vexel_string_name_new_data(&second, "vexel_api_test_abc");
    S text("vexel_api_test_abc");
    api->vexel_string_name_new(&from_string, &text);
    EXPECT_TRUE(api->vexel_string_name_operator_equal(&first, &second));
    // Names with equal text share one data block, whether made from characters or from a String,
    // so the pointer can serve as the identity of a name.
    EXPECT_EQ(api->vexel_string_name_get_data_unique_pointer(&first),
              api->vexel_string_name_get_data_unique_pointer(&second));
    EXPECT_EQ(api->vexel_string_name_get_data_unique_pointer(&first),
              api->vexel_string_name_get_data_unique_pointer(&from_string));
    EXPECT_EQ(take(api->vexel_string_name_get_name(&first)), "vexel_api_test_abc");
    EXPECT_EQ(api->vexel_string_name_get_hash(&first), api->vexel_string_hash(&text));
    EXPECT_FALSE(api->vexel_string_name_operator_less(&first, &second));

    vexel_string_name other;
    api->vexel_string_name_new_data(&other, "vexel_api_test_other");
    // The order of names is not tied to their text here. The test only requires that exactly one
    // of the two directions holds.
    EXPECT_NE(api->vexel_string_name_operator_less(&first, &other),
              api->vexel_string_name_operator_less(&other, &first));

    S nothing("");
    api->vexel_string_name_new(&empty, &nothing);
    api->vexel_string_name_new_data(&empty_data, "");
    EXPECT_EQ(take(api->vexel_string_name_get_name(&empty)), "");
    // An empty name has no data block, so its pointer is null and its hash is 0. This is the case
    // where the hash differs from that of the String with the same text, which is 5381.
    EXPECT_EQ(api->vexel_string_name_get_hash(&empty), 0u);
    EXPECT_EQ(api->vexel_string_name_get_data_unique_pointer(&empty_data), nullptr);
    EXPECT_TRUE(api->vexel_string_name_operator_equal(&empty, &empty_data));
    for (vexel_string_name *name : {&first, &second, &from_string, &empty, &empty_data, &other}) {
        api->vexel_string_name_destroy(name);
    }
}

} // namespace
