// Arbitrary bytes as a pattern, a subject and a replacement for RegEx: compile, search, search_all
// and sub, then every accessor of the matches. The first byte holds switches (bit 0: substitute
// every match; bit 1: read the texts as raw 32-bit code units, so that characters beyond Unicode
// and lone surrogates reach the matcher), the next two a signed offset and end, the next two the
// byte lengths of the pattern and the replacement, which follow in that order; the rest is the
// subject. Group offsets a match gives must lie inside its subject, and no accessor may read outside
// it.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "modules/regex/regex.h"
#include "modules/regex/register_types.h"
#include "tests/fuzz/fuzz_common.h"

namespace {

void tear_down() {
    unregister_regex_types();
    unregister_core_types();
}

bool set_up() {
    fuzz_os = new OS; // so that the switches below silence reports too (see fuzz_common.h)
    register_core_types();
    register_regex_types();
    atexit(tear_down);
    _print_line_enabled = false;
    _print_error_enabled = false;
    return true;
}

// p_size bytes as text: UTF-8 (or Latin-1) normally, little-endian 32-bit units when p_raw.
String text_of(const uint8_t *p_data, size_t p_size, bool p_raw) {
    if (!p_raw) {
        return fuzz_text(p_data, p_size);
    }
    Vector<CharType> units;
    for (size_t i = 0; i + 4 <= p_size; i += 4) {
        uint32_t unit;
        memcpy(&unit, p_data + i, 4);
        if (unit == 0) {
            unit = 1; // a String ends at its first zero
        }
        (void)units.push_back(CharType(unit));
    }
    return units.empty() ? String() : String(units.ptr(), units.size());
}

void check_match(const Ref<RegExMatch> &p_match, int p_length) {
    if (p_match.is_null()) {
        return;
    }
    if (p_match->get_subject().length() != p_length) {
        abort();
    }
    const int groups = p_match->get_group_count();
    for (int i = -1; i <= groups + 1; i++) {
        const int start = p_match->get_start(i);
        const int end = p_match->get_end(i);
        if ((start < -1 || start > p_length || end < -1 || end > p_length) || ((start == -1) != (end == -1))) {
            abort();
        }
        (void)p_match->get_string(i);
    }
    (void)p_match->get_string(0.5);
    const Array strings = p_match->get_strings();
    if (strings.size() != groups + 1) {
        abort();
    }
    Dictionary names = p_match->get_names();
    const Array keys = names.keys();
    for (int i = 0; i < keys.size(); i++) {
        const int group = names[keys[i]];
        if (group < 1 || group > groups || p_match->get_start(keys[i]) == -1) {
            abort(); // only groups that took part are named
        }
        (void)p_match->get_string(keys[i]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
    static const bool ready = set_up();
    (void)ready;
    if (p_size < 5 || p_size > 4096) {
        return 0;
    }
    const bool all = p_data[0] & 1;
    const bool raw = p_data[0] & 2;
    const int offset = int8_t(p_data[1]);
    const int end = int8_t(p_data[2]);
    const size_t pattern_size = MIN(size_t(p_data[3]), p_size - 5);
    const size_t replacement_size = MIN(size_t(p_data[4]), p_size - 5 - pattern_size);
    const uint8_t *at = p_data + 5;
    const String pattern = text_of(at, pattern_size, raw);
    at += pattern_size;
    const String replacement = text_of(at, replacement_size, raw);
    at += replacement_size;
    const String subject = text_of(at, size_t(p_data + p_size - at), raw);

    RegEx re;
    if (re.compile(pattern) != OK) {
        if (re.is_valid() || re.get_pattern() != pattern) {
            abort();
        }
        return 0;
    }
    (void)re.get_group_count();
    (void)re.get_names();
    check_match(re.search(subject, offset, end), subject.length());
    const Array matches = re.search_all(subject, offset, end);
    int last_end = -1;
    for (int i = 0; i < matches.size(); i++) {
        const Ref<RegExMatch> match(matches[i]);
        check_match(match, subject.length());
        if (match->get_end(0) == last_end) {
            abort(); // search_all never keeps a match that stands where the last one ended
        }
        last_end = match->get_end(0);
    }
    (void)re.sub(subject, replacement, all, offset, end);
    re.clear();
    return 0;
}
