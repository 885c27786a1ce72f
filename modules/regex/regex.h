#ifndef VEXEL_REGEX_H
#define VEXEL_REGEX_H

// RegEx: one compiled Perl-compatible pattern over the engine's 32-bit strings (PCRE2's 32-bit
// code-unit library, so every offset is a character index). A search returns a RegExMatch that
// copies the subject, so it outlives the RegEx. Searching makes its own match data per call: one
// valid RegEx may serve several threads as long as none of them compiles or clears it meanwhile.

#include "core/object/reference.h"
#include "core/string/ustring.h"
#include "core/templates/map.h"
#include "core/templates/vector.h"
#include "core/variant/array.h"
#include "core/variant/dictionary.h"

struct pcre2_real_general_context_32;
struct pcre2_real_code_32;
struct pcre2_real_match_data_32;
struct pcre2_real_match_context_32;

class RegExMatch : public Reference {
    VXCLASS(RegExMatch, Reference);

public:
    struct Range {
        int start = -1; // character offsets into subject, end exclusive; -1 when the group took no part
        int end = -1;
    };

private:
    String subject;
    // Group 0 is the whole match. The matches of one search_all keep their ranges side by side in
    // blocks they share, one allocation for many matches: this match's are range_count entries
    // from range_first. Written by the search before it hands the match out, never after.
    Vector<Range> range_block;
    int range_first = 0;
    int range_count = 0;
    Map<String, int> names; // named groups that took part in the match

    friend class RegEx;

    _FORCE_INLINE_ const Range &_range(int p_group) const { return range_block.ptr()[range_first + p_group]; }
    // A number below the group count (negative ones pass through: callers treat them as absent),
    // or a group name; -1 otherwise.
    int _group_index(const Variant &p_name) const;

protected:
    static void _bind_methods();

public:
    String get_subject() const;
    int get_group_count() const;
    Dictionary get_names() const;
    Array get_strings() const;
    String get_string(const Variant &p_name = 0) const;
    int get_start(const Variant &p_name = 0) const;
    int get_end(const Variant &p_name = 0) const;
};

class RegEx : public Reference {
    VXCLASS(RegEx, Reference);

    pcre2_real_general_context_32 *general_context = nullptr;
    pcre2_real_code_32 *compiled_code = nullptr; // null while not valid
    String pattern; // the last text given to compile, kept by clear

    // Where searches put their matches' ranges: the block the next match takes a share of.
    struct RangeBlock {
        Vector<RegExMatch::Range> block;
        RegExMatch::Range *storage = nullptr; // the block's memory, taken while this held it alone
        int used = 0;                         // ranges handed out so far
        int matches = 1;                      // matches a new block has room for
    };

    // The pattern's named groups as PCRE2 lists them: count entries of entry_size code units, each
    // a group number and the name's text.
    struct NameTable {
        uint32_t count = 0;
        uint32_t entry_size = 0;
        const CharType *table = nullptr;
    };
    NameTable _name_table() const;

    RegExMatch *_search(const String &p_subject, int64_t p_offset, size_t p_length, pcre2_real_match_data_32 *p_data,
                        pcre2_real_match_context_32 *p_context, RangeBlock &r_ranges, const NameTable &p_names) const;

protected:
    static void _bind_methods();

public:
    void clear();
    Error compile(const String &p_pattern);

    // Offsets and ends are 64-bit as scripts pass them: one past 2^32 is past any subject, never
    // its value cut to 32 bits. A negative end means the whole subject.
    Ref<RegExMatch> search(const String &p_subject, int64_t p_offset = 0, int64_t p_end = -1) const;
    Array search_all(const String &p_subject, int64_t p_offset = 0, int64_t p_end = -1) const;
    String sub(const String &p_subject, const String &p_replacement, bool p_all = false, int64_t p_offset = 0,
               int64_t p_end = -1) const;

    bool is_valid() const;
    String get_pattern() const;
    int get_group_count() const;
    Array get_names() const;

    RegEx();
    ~RegEx() override;
};

#endif // VEXEL_REGEX_H
