#include "modules/regex/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 32
#include <pcre2.h>

#include "core/object/class_db.h"
#include "core/os/memory.h"

static_assert(sizeof(CharType) == sizeof(PCRE2_UCHAR32), "strings and PCRE2 must share the code unit");

namespace {

// PCRE2 allocates through the engine's counted allocator.
void *regex_alloc(PCRE2_SIZE p_size, void *p_user) {
    (void)p_user;
    void *mem = Memory::alloc_static(p_size);
    ERR_FAIL_COND_V(!mem, nullptr);
    return mem;
}

void regex_free(void *p_mem, void *p_user) {
    (void)p_user;
    if (p_mem) {
        Memory::free_static(p_mem);
    }
}

// An empty String holds no buffer, and PCRE2 refuses a null text even of length 0 ("pattern passed
// as NULL"): the empty text is given as a real one.
PCRE2_SPTR32 code_units(const String &p_text) {
    static const PCRE2_UCHAR32 empty_text[1] = {0};
    const CharType *units = p_text.ptr();
    return units ? reinterpret_cast<PCRE2_SPTR32>(units) : empty_text;
}

// The subject's length cut at p_end when p_end lies inside it.
PCRE2_SIZE subject_length(const String &p_subject, int64_t p_end) {
    int64_t length = p_subject.length();
    if (p_end >= 0 && p_end < length) {
        length = p_end;
    }
    return static_cast<PCRE2_SIZE>(length);
}

// A negative offset reaches PCRE2 as a huge one and fails as any offset past the end does.
PCRE2_SIZE start_offset(int64_t p_offset) {
    return static_cast<PCRE2_SIZE>(p_offset);
}

} // namespace

// -- RegExMatch ---------------------------------------------------------------------------------------

int RegExMatch::_group_index(const Variant &p_name) const {
    if (p_name.get_type() == Variant::INT || p_name.get_type() == Variant::REAL) {
        // Compared in 64 bits: cut to 32 first, 2^32 + 1 would name group 1.
        const int64_t index = p_name;
        if (index < 0) {
            return -1;
        }
        return index < range_count ? int(index) : -1;
    }
    if (p_name.get_type() == Variant::STRING) {
        const Map<String, int>::Element *found = names.find(p_name);
        return found ? found->get() : -1;
    }
    return -1;
}

String RegExMatch::get_subject() const {
    return subject;
}

int RegExMatch::get_group_count() const {
    return range_count == 0 ? 0 : range_count - 1;
}

Dictionary RegExMatch::get_names() const {
    Dictionary result;
    for (const Map<String, int>::Element *e = names.front(); e; e = e->next()) {
        result[e->key()] = e->get();
    }
    return result;
}

Array RegExMatch::get_strings() const {
    Array result;
    for (int i = 0; i < range_count; i++) {
        const Range &range = _range(i);
        (void)result.push_back(range.start == -1 ? String() : subject.substr(range.start, range.end - range.start));
    }
    return result;
}

String RegExMatch::get_string(const Variant &p_name) const {
    const int index = _group_index(p_name);
    if (index < 0 || _range(index).start == -1) {
        return String();
    }
    const Range &range = _range(index);
    return subject.substr(range.start, range.end - range.start);
}

int RegExMatch::get_start(const Variant &p_name) const {
    const int index = _group_index(p_name);
    return index < 0 ? -1 : _range(index).start;
}

int RegExMatch::get_end(const Variant &p_name) const {
    const int index = _group_index(p_name);
    return index < 0 ? -1 : _range(index).end;
}

void RegExMatch::_bind_methods() {
    ClassDB::bind_method("get_subject", &RegExMatch::get_subject);
    ClassDB::bind_method("get_group_count", &RegExMatch::get_group_count);
    ClassDB::bind_method("get_names", &RegExMatch::get_names);
    ClassDB::bind_method("get_strings", &RegExMatch::get_strings);
    ClassDB::bind_method("get_string", &RegExMatch::get_string, 0);
    ClassDB::bind_method("get_start", &RegExMatch::get_start, 0);
    ClassDB::bind_method("get_end", &RegExMatch::get_end, 0);

    const StringName klass = get_class_static();
    ClassDB::add_property(klass, PropertyInfo(Variant::STRING, "subject"), "", "get_subject");
    ClassDB::add_property(klass, PropertyInfo(Variant::DICTIONARY, "names"), "", "get_names");
    ClassDB::add_property(klass, PropertyInfo(Variant::ARRAY, "strings"), "", "get_strings");
}

// -- RegEx --------------------------------------------------------------------------------------------

RegEx::RegEx() {
    general_context = pcre2_general_context_create_32(&regex_alloc, &regex_free, nullptr);
}

RegEx::~RegEx() {
    if (compiled_code) {
        pcre2_code_free_32(compiled_code);
    }
    pcre2_general_context_free_32(general_context);
}

void RegEx::clear() {
    if (compiled_code) {
        pcre2_code_free_32(compiled_code);
        compiled_code = nullptr;
    }
}

Error RegEx::compile(const String &p_pattern) {
    pattern = p_pattern;
    clear();

    pcre2_compile_context_32 *context = pcre2_compile_context_create_32(general_context);
    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    compiled_code = pcre2_compile_32(code_units(pattern), pattern.length(), PCRE2_DUPNAMES, &error_code, &error_offset,
                                     context);
    pcre2_compile_context_free_32(context);
    if (compiled_code) {
        return OK;
    }

    PCRE2_UCHAR32 message[256];
    const int written = pcre2_get_error_message_32(error_code, message, 256);
    String text = itos(static_cast<int64_t>(error_offset)) + ": ";
    if (written > 0) {
        text += String(reinterpret_cast<const CharType *>(message), written);
    }
    ERR_PRINT(text);
    return FAILED;
}

RegEx::NameTable RegEx::_name_table() const {
    NameTable names;
    pcre2_pattern_info_32(compiled_code, PCRE2_INFO_NAMECOUNT, &names.count);
    if (names.count > 0) {
        pcre2_pattern_info_32(compiled_code, PCRE2_INFO_NAMEENTRYSIZE, &names.entry_size);
        pcre2_pattern_info_32(compiled_code, PCRE2_INFO_NAMETABLE, &names.table);
    }
    return names;
}

// One search from p_offset over the subject's first p_length characters, through match data, a
// match context, a range block and the pattern's name table of the caller's: search makes them for
// one call, search_all once for its whole loop. The match is new and no holder has taken it yet:
// the caller adopts it. Null when nothing matched.
RegExMatch *RegEx::_search(const String &p_subject, int64_t p_offset, PCRE2_SIZE p_length, pcre2_match_data_32 *p_data,
                           pcre2_match_context_32 *p_context, RangeBlock &r_ranges, const NameTable &p_names) const {
    const int result = pcre2_match_32(compiled_code, code_units(p_subject), p_length, start_offset(p_offset), 0, p_data,
                                      p_context);
    if (result < 0) {
        return nullptr;
    }

    const int pairs = static_cast<int>(pcre2_get_ovector_count_32(p_data));
    if (!r_ranges.storage || r_ranges.used + pairs > r_ranges.block.size()) {
        // Dropped first, so that the new block is this one's alone while its memory is taken.
        r_ranges.block = Vector<RegExMatch::Range>();
        r_ranges.storage = nullptr;
        ERR_FAIL_COND_V(r_ranges.block.resize(pairs * r_ranges.matches) != OK, nullptr); // reported by the allocator
        r_ranges.storage = r_ranges.block.ptrw();
        r_ranges.used = 0;
    }

    RegExMatch *match = memnew(RegExMatch);
    ERR_FAIL_COND_V(!match, nullptr); // reported by the allocator
    // The earlier matches share the block but read their own ranges only, so this match's are
    // written in place: through the block's copy-on-write they would copy it.
    match->range_block = r_ranges.block;
    match->range_first = r_ranges.used;
    match->range_count = pairs;
    RegExMatch::Range *ranges = r_ranges.storage + r_ranges.used;
    r_ranges.used += pairs;
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_32(p_data);
    for (int i = 0; i < pairs; i++) {
        // PCRE2's unset offset cut to 32 bits is -1, the engine's "took no part".
        ranges[i].start = static_cast<int>(ovector[i * 2]);
        ranges[i].end = static_cast<int>(ovector[i * 2 + 1]);
    }
    match->subject = p_subject;

    for (uint32_t i = 0; i < p_names.count; i++) {
        const CharType *entry = p_names.table + i * p_names.entry_size;
        const int group = static_cast<int>(entry[0]);
        if (group >= pairs || ranges[group].start == -1) {
            continue;
        }
        // Duplicate names are allowed: the first group of a name in table order that matched wins.
        const String name(entry + 1);
        if (!match->names.has(name)) {
            match->names.insert(name, group);
        }
    }
    return match;
}

Ref<RegExMatch> RegEx::search(const String &p_subject, int64_t p_offset, int64_t p_end) const {
    ERR_FAIL_COND_V(!is_valid(), nullptr);
    pcre2_match_context_32 *context = pcre2_match_context_create_32(general_context);
    pcre2_match_data_32 *data = pcre2_match_data_create_from_pattern_32(compiled_code, general_context);
    RangeBlock ranges;
    Ref<RegExMatch> match;
    if (RegExMatch *found =
            _search(p_subject, p_offset, subject_length(p_subject, p_end), data, context, ranges, _name_table())) {
        match = Ref<RegExMatch>(found);
    }
    pcre2_match_data_free_32(data);
    pcre2_match_context_free_32(context);
    return match;
}

Array RegEx::search_all(const String &p_subject, int64_t p_offset, int64_t p_end) const {
    Array result;
    if (!is_valid()) {
        (void)search(p_subject, p_offset, p_end); // its report, once
        return result;
    }
    // The searches of one call share their match data (and the match frames PCRE2 keeps in it),
    // the pattern's name table and the blocks of ranges: still per call, so that one RegEx may
    // serve several threads.
    pcre2_match_context_32 *context = pcre2_match_context_create_32(general_context);
    pcre2_match_data_32 *data = pcre2_match_data_create_from_pattern_32(compiled_code, general_context);
    const PCRE2_SIZE length = subject_length(p_subject, p_end);
    const NameTable names = _name_table();
    RangeBlock ranges;
    ranges.matches = 64;
    // The result grows by doubling and each match's Variant is moved into its slot: the Variant is
    // the match's first and only holder, no count is raised and dropped again on the way.
    int count = 0;
    Variant *slots = nullptr;
    int last_end = -1;
    RegExMatch *match = _search(p_subject, p_offset, length, data, context, ranges, names);
    while (match) {
        const int end = match->_range(0).end;
        if (end == last_end) {
            memdelete(match); // an empty match where the last one ended: the search stands still
            break;
        }
        if (count == result.size()) {
            if (result.resize(count < 32 ? 32 : count * 2) != OK) { // reported by the vector
                memdelete(match);
                break;
            }
            slots = &result[0];
        }
        slots[count++] = Variant(static_cast<const Object *>(match));
        last_end = end;
        match = _search(p_subject, end, length, data, context, ranges, names);
    }
    (void)result.resize(count); // shrinking
    pcre2_match_data_free_32(data);
    pcre2_match_context_free_32(context);
    return result;
}

String RegEx::sub(const String &p_subject, const String &p_replacement, bool p_all, int64_t p_offset,
                  int64_t p_end) const {
    ERR_FAIL_COND_V(!is_valid(), String());

    // One spare unit beyond the size PCRE2 is told.
    PCRE2_SIZE out_length = static_cast<PCRE2_SIZE>(p_subject.length()) + 1;
    Vector<CharType> output;
    ERR_FAIL_COND_V(output.resize(static_cast<int>(out_length + 1)) != OK, String());

    const uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | (p_all ? PCRE2_SUBSTITUTE_GLOBAL : 0);
    const PCRE2_SIZE length = subject_length(p_subject, p_end);

    pcre2_match_context_32 *context = pcre2_match_context_create_32(general_context);
    pcre2_match_data_32 *data = pcre2_match_data_create_from_pattern_32(compiled_code, general_context);
    const auto substitute = [&]() {
        return pcre2_substitute_32(compiled_code, code_units(p_subject), length, start_offset(p_offset), options, data,
                                   context, code_units(p_replacement), p_replacement.length(),
                                   reinterpret_cast<PCRE2_UCHAR32 *>(output.ptrw()), &out_length);
    };
    int result = substitute();
    if (result == PCRE2_ERROR_NOMEMORY) {
        // out_length now holds the size PCRE2 needs.
        result = output.resize(static_cast<int>(out_length + 1)) == OK ? substitute() : PCRE2_ERROR_NOMEMORY;
    }
    pcre2_match_data_free_32(data);
    pcre2_match_context_free_32(context);
    if (result < 0) {
        return String();
    }
    return String(output.ptr(), static_cast<int>(out_length));
}

bool RegEx::is_valid() const {
    return compiled_code != nullptr;
}

String RegEx::get_pattern() const {
    return pattern;
}

int RegEx::get_group_count() const {
    ERR_FAIL_COND_V(!is_valid(), 0);
    uint32_t count = 0;
    pcre2_pattern_info_32(compiled_code, PCRE2_INFO_CAPTURECOUNT, &count);
    return static_cast<int>(count);
}

Array RegEx::get_names() const {
    Array result;
    ERR_FAIL_COND_V(!is_valid(), result);
    uint32_t count = 0;
    uint32_t entry_size = 0;
    PCRE2_SPTR32 table = nullptr;
    pcre2_pattern_info_32(compiled_code, PCRE2_INFO_NAMECOUNT, &count);
    pcre2_pattern_info_32(compiled_code, PCRE2_INFO_NAMEENTRYSIZE, &entry_size);
    pcre2_pattern_info_32(compiled_code, PCRE2_INFO_NAMETABLE, &table);
    for (uint32_t i = 0; i < count; i++) {
        const String name(reinterpret_cast<const CharType *>(table + i * entry_size + 1));
        if (!result.has(name)) {
            (void)result.push_back(name);
        }
    }
    return result;
}

void RegEx::_bind_methods() {
    ClassDB::bind_method("clear", &RegEx::clear);
    ClassDB::bind_method("compile", &RegEx::compile);
    ClassDB::bind_method("search", &RegEx::search, 0, -1);
    ClassDB::bind_method("search_all", &RegEx::search_all, 0, -1);
    ClassDB::bind_method("sub", &RegEx::sub, false, 0, -1);
    ClassDB::bind_method("is_valid", &RegEx::is_valid);
    ClassDB::bind_method("get_pattern", &RegEx::get_pattern);
    ClassDB::bind_method("get_group_count", &RegEx::get_group_count);
    ClassDB::bind_method("get_names", &RegEx::get_names);
}
