/*
 * Turns script source into tokens, either by scanning text or by reading a compact binary form,
 * and serves both through accessors that take an offset from the current token. The text scanner
 * starts at set_source_text, which scans the first tokens into a ring of records; each step of
 * advance scans one more, and words are classified by a hash built from the tables below.
 * parse_code_string runs that scanner over a whole source and writes identifiers, constants, line
 * entries and tokens, in that order. set_code_buffer reads the same layout back and checks it
 * before any accessor relies on it.
 */
#include "modules/vxscript/vxscript_tokenizer.h"

#include "core/io/marshalls.h"
#include "core/math/vector2.h"
#include "core/string/node_path.h"
#include "core/templates/hash_map.h"

// Sections:
//   Tables: display names, keywords, built-in types, the word index
//   VXScriptTokenizer: names and literals
//   VXScriptTokenizerText: scanning and accessors
//   VXScriptTokenizerBuffer: writer, reader and accessors

// -- Tables ---------------------------------------------------------------------------------------

namespace {

typedef VXScriptTokenizer VT;

// Indexed directly by token code, so the order must follow the TokenCode enum entry for entry. The
// array size makes surplus names a compile error, but with too few the tail is filled with null
// pointers, and a name missing in the middle shifts every later one.
const char *const token_display_names[VT::TK_MAX] = {
    "Empty",
    "Identifier",
    "Constant",
    "Self",
    "Built-In Type",
    "Built-In Func",
    "In",
    "'=='",
    "'!='",
    "'<'",
    "'<='",
    "'>'",
    "'>='",
    "'and'",
    "'or'",
    "'not'",
    "'+'",
    "'-'",
    "'*'",
    "'/'",
    "'%'",
    "'<<'",
    "'>>'",
    "'='",
    "'+='",
    "'-='",
    "'*='",
    "'/='",
    "'%='",
    "'<<='",
    "'>>='",
    "'&='",
    "'|='",
    "'^='",
    "'&'",
    "'|'",
    "'^'",
    "'~'",
    "if",
    "elif",
    "else",
    "for",
    "while",
    "break",
    "continue",
    "pass",
    "return",
    "match",
    "func",
    "class",
    "class_name",
    "extends",
    "is",
    "onready",
    "tool",
    "static",
    "export",
    "setget",
    "const",
    "var",
    "as",
    "void",
    "enum",
    "preload",
    "assert",
    "yield",
    "signal",
    "breakpoint",
    "rpc",
    "sync",
    "master",
    "puppet", // TK_SLAVE shows the other spelling of the same mode
    "slave",  // and TK_PUPPET likewise
    "remotesync",
    "mastersync",
    "puppetsync",
    "'['",
    "']'",
    "'{'",
    "'}'",
    "'('",
    "')'",
    "','",
    "';'",
    "'.'",
    "'?'",
    "':'",
    "'$'",
    "'->'",
    "'\\n'",
    "PI",
    "TAU",
    "_",
    "INF",
    "NAN",
    "Error",
    "EOF",
    "Cursor",
};

// One row pairs a token code with its spelling. Walks over the table stop at a null text, not at a
// particular token code.
struct Keyword {
    VT::TokenCode token;
    const char *text;
};

// A row added here is enough for the scanner to recognise the word, because WordIndex loads the
// whole table. Keep the null row last, and keep a spelling within the 32 characters that
// WordIndex::_add can widen.
const Keyword keyword_table[] = {
    {VT::TK_IN, "in"},
    {VT::TK_NOT, "not"},
    {VT::TK_OR, "or"},
    {VT::TK_AND, "and"},
    {VT::TK_FUNC, "func"},
    {VT::TK_CLASS, "class"},
    {VT::TK_CLASS_NAME, "class_name"},
    {VT::TK_EXTENDS, "extends"},
    {VT::TK_IS, "is"},
    {VT::TK_ONREADY, "onready"},
    {VT::TK_TOOL, "tool"},
    {VT::TK_STATIC, "static"},
    {VT::TK_EXPORT, "export"},
    {VT::TK_SETGET, "setget"},
    {VT::TK_VAR, "var"},
    {VT::TK_AS, "as"},
    {VT::TK_VOID, "void"},
    {VT::TK_PRELOAD, "preload"},
    {VT::TK_ASSERT, "assert"},
    {VT::TK_YIELD, "yield"},
    {VT::TK_SIGNAL, "signal"},
    {VT::TK_BREAKPOINT, "breakpoint"},
    {VT::TK_REMOTE, "remote"},
    {VT::TK_MASTER, "master"},
    {VT::TK_SLAVE, "slave"},
    {VT::TK_PUPPET, "puppet"},
    {VT::TK_SYNC, "sync"},
    {VT::TK_REMOTESYNC, "remotesync"},
    {VT::TK_MASTERSYNC, "mastersync"},
    {VT::TK_PUPPETSYNC, "puppetsync"},
    {VT::TK_CONST, "const"},
    {VT::TK_ENUM, "enum"},
    {VT::TK_IF, "if"},
    {VT::TK_ELIF, "elif"},
    {VT::TK_ELSE, "else"},
    {VT::TK_FOR, "for"},
    {VT::TK_WHILE, "while"},
    {VT::TK_BREAK, "break"},
    {VT::TK_CONTINUE, "continue"},
    {VT::TK_RETURN, "return"},
    {VT::TK_MATCH, "match"},
    {VT::TK_PASS, "pass"},
    {VT::TK_SELF, "self"},
    {VT::TK_PI, "PI"},
    {VT::TK_TAU, "TAU"},
    {VT::TK_UNDERSCORE, "_"},
    {VT::TK_INF, "INF"},
    {VT::TK_NAN, "NAN"},
    {VT::TK_ERROR, nullptr},
};

struct BuiltInType {
    Variant::Type type;
    const char *text;
};

// Maps script spellings to Variant types; the two names can differ, as with REAL, which scripts
// write as "float". NIL has no row, so its name lookup gives nullptr and the word "null" is
// handled as a constant instead.
const BuiltInType built_in_type_table[] = {
    {Variant::BOOL, "bool"},
    {Variant::INT, "int"},
    {Variant::REAL, "float"},
    {Variant::STRING, "String"},
    {Variant::VECTOR2, "Vector2"},
    {Variant::RECT2, "Rect2"},
    {Variant::TRANSFORM2D, "Transform2D"},
    {Variant::VECTOR3, "Vector3"},
    {Variant::AABB, "AABB"},
    {Variant::PLANE, "Plane"},
    {Variant::QUAT, "Quat"},
    {Variant::BASIS, "Basis"},
    {Variant::TRANSFORM, "Transform"},
    {Variant::COLOR, "Color"},
    {Variant::_RID, "RID"},
    {Variant::OBJECT, "Object"},
    {Variant::NODE_PATH, "NodePath"},
    {Variant::DICTIONARY, "Dictionary"},
    {Variant::ARRAY, "Array"},
    {Variant::POOL_BYTE_ARRAY, "PoolByteArray"},
    {Variant::POOL_INT_ARRAY, "PoolIntArray"},
    {Variant::POOL_REAL_ARRAY, "PoolRealArray"},
    {Variant::POOL_STRING_ARRAY, "PoolStringArray"},
    {Variant::POOL_VECTOR2_ARRAY, "PoolVector2Array"},
    {Variant::POOL_VECTOR3_ARRAY, "PoolVector3Array"},
    {Variant::POOL_COLOR_ARRAY, "PoolColorArray"},
    {Variant::VARIANT_MAX, nullptr},
};

// Every reserved word (null/true/false, built-in types, built-in functions, keywords) in one open
// hash, so a word is classified by one probe instead of a walk over the tables. No word occurs in
// two tables, so the classification order of the tables cannot change an answer.
class WordIndex {
public:
    // WORD_NULL, WORD_TRUE and WORD_FALSE are kept apart from keywords because the scanner turns
    // them into constant tokens. WORD_NONE marks a slot that was never filled.
    enum Kind : uint8_t { WORD_NONE, WORD_NULL, WORD_TRUE, WORD_FALSE, WORD_TYPE, WORD_FUNC, WORD_KEYWORD };

    // The text pointer is stored without copying the characters, so the strings passed to _add
    // must live as long as the index. A null text is what marks a slot as free, both when adding
    // and when searching.
    struct Entry {
        const char *text = nullptr;
        int length = 0;
        uint32_t hash = 0;
        Kind kind = WORD_NONE;
        int value = 0; // type, function index or token code
    };

private:
    // SLOTS has to be a power of two for MASK to wrap a slot number. Some slots must also stay
    // empty: a search for an unknown word ends only at an empty slot and would circle for ever in
    // a full table.
    enum { SLOTS = 512, MASK = SLOTS - 1 }; // about 170 words: kept under a third full
    Entry slots[SLOTS];

    // Multiplies by 33 and mixes in one character per step; unsigned overflow simply wraps. For
    // "_" the hash is 5381 * 33 = 177573, xor 95, which gives 177658, and the low nine bits put
    // the word in slot 506. Adding and searching must share this function or stored words would
    // not be found again.
    static uint32_t _hash(const CharType *p_text, int p_length) {
        uint32_t hash = 5381;
        for (int i = 0; i < p_length; i++) {
            hash = ((hash << 5) + hash) ^ (uint32_t)p_text[i];
        }
        return hash;
    }

    // Widens the spelling to CharType first so that it hashes exactly as the same word does in
    // source text. The local array has no bounds check: a table word may have at most 32
    // characters.
    void _add(const char *p_text, Kind p_kind, int p_value) {
        CharType wide[32];
        int length = 0;
        while (p_text[length]) {
            wide[length] = (uint8_t)p_text[length];
            length++;
        }
        uint32_t hash = _hash(wide, length);
        uint32_t slot = hash & MASK;
        // On a collision the word goes into the next free slot, wrapping from the last slot to the
        // first. Since entries are never removed, a search may stop at the first empty slot it
        // meets.
        while (slots[slot].text) {
            slot = (slot + 1) & MASK;
        }
        slots[slot] = {p_text, length, hash, p_kind, p_value};
    }

public:
    // Runs once for the single shared index. The type and keyword loops end at their tables' null
    // text, while the functions are counted up to FUNC_MAX, so a new built-in function becomes a
    // reserved word without a change here.
    WordIndex() {
        _add("null", WORD_NULL, 0);
        _add("true", WORD_TRUE, 0);
        _add("false", WORD_FALSE, 0);
        for (int i = 0; built_in_type_table[i].text; i++) {
            _add(built_in_type_table[i].text, WORD_TYPE, built_in_type_table[i].type);
        }
        for (int i = 0; i < VXScriptFunctions::FUNC_MAX; i++) {
            _add(VXScriptFunctions::get_func_name(VXScriptFunctions::Function(i)), WORD_FUNC, i);
        }
        for (int i = 0; keyword_table[i].text; i++) {
            _add(keyword_table[i].text, WORD_KEYWORD, keyword_table[i].token);
        }
    }

    // Probes from the word's home slot until it matches or reaches an empty slot; nullptr means
    // the word is an ordinary identifier. The text need not be zero-terminated, since only
    // p_length characters are read. Matching is case-sensitive: "PI" is found as a keyword, "pi"
    // is not.
    const Entry *find(const CharType *p_text, int p_length) const {
        uint32_t hash = _hash(p_text, p_length);
        for (uint32_t slot = hash & MASK; slots[slot].text; slot = (slot + 1) & MASK) {
            const Entry &e = slots[slot];
            // Comparing hash and length first avoids most character comparisons. The length test
            // is also what keeps the loop below inside the stored text.
            if (e.hash != hash || e.length != p_length) {
                continue;
            }
            int i = 0;
            while (i < p_length && (CharType)(uint8_t)e.text[i] == p_text[i]) {
                i++;
            }
            if (i == p_length) {
                return &e;
            }
        }
        return nullptr;
    }

    static const WordIndex &get() {
        static const WordIndex index; // built once, on first use; thread-safe initialisation
        return index;
    }
};

} // namespace

// -- VXScriptTokenizer ----------------------------------------------------------------------------

const char *VXScriptTokenizer::get_token_name(TokenCode p_token) {
    ERR_FAIL_INDEX_V(p_token, TK_MAX, "<error>");
    return token_display_names[p_token];
}

// Gives nullptr for a token that has no row in the keyword table, such as an operator or an
// identifier; callers have to test for it.
const char *VXScriptTokenizer::get_keyword_text(TokenCode p_token) {
    for (int i = 0; keyword_table[i].text; i++) {
        if (keyword_table[i].token == p_token) {
            return keyword_table[i].text;
        }
    }
    return nullptr;
}

const char *VXScriptTokenizer::get_built_in_type_name(Variant::Type p_type) {
    for (int i = 0; built_in_type_table[i].text; i++) {
        if (built_in_type_table[i].type == p_type) {
            return built_in_type_table[i].text;
        }
    }
    return nullptr;
}

// Recovers the source spelling of the current token using only the accessors, so it works on
// either kind of tokenizer. Tokens without one fixed spelling, such as numbers, strings and most
// operators, end in the error at the bottom and give an empty name.
StringName VXScriptTokenizer::get_token_literal() const {
    TokenCode token = get_token();
    switch (token) {
        case TK_IDENTIFIER:
            return get_token_identifier();
        case TK_CONSTANT: {
            // null, true and false are scanned into constant tokens, so their spelling has to be
            // rebuilt from the value. Any other constant leaves the switch and is reported as a
            // failure.
            const Variant &value = get_token_constant();
            if (value.get_type() == Variant::NIL) {
                return "null";
            }
            if (value.get_type() == Variant::BOOL) {
                return value.operator bool() ? "true" : "false";
            }
        } break;
        case TK_BUILT_IN_TYPE: {
            const char *name = get_built_in_type_name(get_token_type());
            if (name) {
                return name;
            }
        } break;
        case TK_BUILT_IN_FUNC:
            return VXScriptFunctions::get_func_name(get_token_built_in_func());
        case TK_AND:
        case TK_OR:
            break; // two spellings each: no one literal
        default: {
            const char *text = get_keyword_text(token);
            if (text) {
                return text;
            }
        } break;
    }
    ERR_FAIL_V_MSG(StringName(), "Failed to get token literal.");
}

// Decides whether a token may stand where a name is expected. The first group is accepted in both
// modes, the second only when p_variable_safe is false. A word listed in neither group, such as
// "as" or "void", is refused in both modes, so a new keyword is not usable as a name until it is
// added here.
bool VXScriptTokenizer::can_token_be_name(int p_offset, bool p_variable_safe) const {
    TokenCode token = get_token(p_offset);
    switch (token) {
        case TK_IDENTIFIER:
        case TK_ONREADY:
        case TK_TOOL:
        case TK_STATIC:
        case TK_EXPORT:
        case TK_SETGET:
        case TK_SIGNAL:
        case TK_REMOTE:
        case TK_SYNC:
        case TK_MASTER:
        case TK_PUPPET:
        case TK_REMOTESYNC:
        case TK_MASTERSYNC:
        case TK_PUPPETSYNC:
            return true;
        // Only the constants that are spelled as words qualify: null, true and false. A number or
        // a string literal is also a TK_CONSTANT but is no name.
        case TK_CONSTANT: {
            Variant::Type type = get_token_constant(p_offset).get_type();
            return type == Variant::NIL || type == Variant::BOOL;
        }
        case TK_SELF:
        case TK_BUILT_IN_TYPE:
        case TK_BUILT_IN_FUNC:
        case TK_IN:
        case TK_IF:
        case TK_ELIF:
        case TK_ELSE:
        case TK_FOR:
        case TK_WHILE:
        case TK_BREAK:
        case TK_CONTINUE:
        case TK_PASS:
        case TK_RETURN:
        case TK_MATCH:
        case TK_FUNC:
        case TK_CLASS:
        case TK_EXTENDS:
        case TK_CONST:
        case TK_VAR:
        case TK_ENUM:
        case TK_PRELOAD:
        case TK_ASSERT:
        case TK_YIELD:
        case TK_PI:
        case TK_TAU:
        case TK_UNDERSCORE:
        case TK_INF:
        case TK_NAN:
        case TK_ERROR:
            return !p_variable_safe;
        default:
            return false;
    }
}

// -- VXScriptTokenizerText: scanning --------------------------------------------------------------

static _FORCE_INLINE_ bool is_digit(CharType c) {
    return c >= '0' && c <= '9';
}

static _FORCE_INLINE_ bool is_hex_digit(CharType c) {
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Accepts ASCII letters and the underscore only. Digits are left out because they may continue a
// word but not begin one; any other letter in the source, accented ones for example, ends in the
// "Unknown character" error outside strings and comments.
static _FORCE_INLINE_ bool is_word_start(CharType c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// U+FFFF is a Unicode noncharacter, so it can mark a position inside the source without clashing
// with ordinary text. It becomes a token of its own and splits a word it stands in: "ab", mark,
// "cd" gives identifier, cursor, identifier.
static const CharType CURSOR_CHAR = 0xFFFF;

// Stamps the next ring slot with the current line and column and returns it for the caller to fill
// in the payload. Only type and position are overwritten: constant, identifier and builtin_value
// keep whatever the slot held before, which is why the accessors check the type before they hand
// out a payload.
VXScriptTokenizerText::TokenRecord &VXScriptTokenizerText::_push(TokenCode p_type) {
    TokenRecord &record = tk_rb[ring_pos];
    record.type = p_type;
    record.line = current_line;
    record.column = current_column;
    ring_pos = (ring_pos + 1) % RING_SIZE;
    return record;
}

// Scanning stops here for good. With in_error set, every later _scan_next repeats this message
// without moving, so a parser that looks ahead or advances past the error still sees it; only
// set_source_text clears the flag.
void VXScriptTokenizerText::_push_error(const String &p_message) {
    in_error = true;
    error_message = p_message;
    _push(TK_ERROR).constant = p_message;
}

// At a line feed: moves to the next line and measures its indentation without consuming it.
void VXScriptTokenizerText::_scan_newline() {
    // The line is counted before the token is pushed, so a newline token carries the number of the
    // line it opens, at column 1. The blanks are only measured here; the next scan skips them as
    // whitespace and thereby advances the column.
    scan_pos++;
    current_line++;
    current_column = 1;
    int width = 0;
    int tabs = 0;
    bool space_seen = false;
    for (int i = scan_pos;; i++) {
        CharType c = _char_at(i);
        if (c == ' ') {
            space_seen = true;
        } else if (c == '\t') {
            // Tabs may be followed by spaces but not the other way round. Tab, space, space is
            // accepted with a width of 3 and one tab; space, tab makes an error token take the
            // place of the newline token.
            if (space_seen) {
                _push_error("Spaces used before tabs on a line");
                return;
            }
            tabs++;
        } else {
            break;
        }
        width++;
    }
    // The constant field carries both measures of the indentation: x is the number of blank
    // characters, each tab counting as one, and y is the number of tabs among them. The two indent
    // accessors read them back.
    _push(TK_NEWLINE).constant = Vector2(width, tabs);
}

// Expects scan_pos to stand on the opening quote; for a node path the caller has already stepped
// over the '@'. Either pushes one constant token and moves past the literal, or pushes an error
// and leaves scan_pos where it was.
void VXScriptTokenizerText::_scan_string(bool p_node_path) {
    enum Mode { SINGLE_QUOTE, DOUBLE_QUOTE, TRIPLE_QUOTE };
    Mode mode;
    int start = scan_pos;
    if (text[start] == '\'') {
        // Two more quotes after the first select the triple form, so an empty string "" falls
        // through to DOUBLE_QUOTE and closes at once. Single quotes have no triple form.
        mode = SINGLE_QUOTE;
    } else if (_char_at(start + 1) == '"' && _char_at(start + 2) == '"') {
        mode = TRIPLE_QUOTE;
    } else {
        mode = DOUBLE_QUOTE;
    }

    // Columns are counted up to the closing character; a line feed inside restarts them.
    int column = current_column + (mode == TRIPLE_QUOTE ? 3 : 1);
    int i = start + (mode == TRIPLE_QUOTE ? 3 : 1);
    String value;
    while (true) {
        CharType c = _char_at(i);
        if (c == 0) {
            _push_error("Unterminated String");
            return;
        }
        if (c == CURSOR_CHAR) {
            break; // ends the string as a closing quote would; the cursor is the next token
        }
        if (mode == SINGLE_QUOTE && c == '\'') {
            break;
        }
        if (mode == DOUBLE_QUOTE && c == '"') {
            break;
        }
        if (mode == TRIPLE_QUOTE && c == '"' && _char_at(i + 1) == '"' && _char_at(i + 2) == '"') {
            // Moves on to the last of the three quotes, so that the code after the loop can treat
            // every kind of closing quote as one character.
            column += 2;
            i += 2;
            break;
        }
        if (c == '\n') {
            if (mode != TRIPLE_QUOTE) {
                _push_error("Unexpected EOL at String.");
                return;
            }
            // Only a triple-quoted string may span lines. current_line is advanced here because
            // the string's line feeds never reach _scan_newline; without it every later token
            // would report too small a line.
            current_line++;
            current_column = 1;
            column = 1;
            value += c;
            i++;
            continue;
        }
        if (c == '\\') {
            CharType next = _char_at(i + 1);
            if (next == 0) {
                _push_error("Unterminated String");
                return;
            }
            CharType res = 0;
            int consumed = 2;
            switch (next) {
                case 'a':
                    res = 7;
                    break;
                case 'b':
                    res = 8;
                    break;
                case 'f':
                    res = 12;
                    break;
                case 'n':
                    res = 10;
                    break;
                case 'r':
                    res = 13;
                    break;
                case 't':
                    res = 9;
                    break;
                case 'v':
                    res = 11;
                    break;
                case '\'':
                case '"':
                case '\\':
                case '/':
                    res = next;
                    break;
                case 'u': {
                    for (int k = 0; k < 4; k++) {
                        CharType h = _char_at(i + 2 + k);
                        if (h == 0) {
                            _push_error("Unterminated String");
                            return;
                        }
                        if (!is_hex_digit(h)) {
                            _push_error("Malformed hex constant in string");
                            return;
                        }
                        // Setting bit 0x20 folds an upper-case letter to lower case, so 'B' and
                        // 'b' both give 11. The digits sort below the letters, which makes the
                        // comparison with '9' enough to tell them apart.
                        int digit = h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10;
                        res = (res << 4) | digit;
                    }
                    consumed = 6;
                } break;
                default:
                    _push_error("Invalid escape sequence");
                    return;
            }
            value += res;
            i += consumed;
            column += consumed;
            continue;
        }
        value += c;
        i++;
        column++;
    }

    // i is the closing character (or the cursor, which is left for the next scan).
    bool closed_by_cursor = _char_at(i) == CURSOR_CHAR;
    // The token is recorded at its closing quote, not at its opening one: "ab" starting at column
    // 1 is stored with column 4. For a string over several lines the stored line is likewise the
    // last one.
    current_column = column;
    TokenRecord &record = _push(TK_CONSTANT);
    if (p_node_path) {
        record.constant = NodePath(value);
    } else {
        record.constant = value;
    }
    // A cursor mark that ended the string is not consumed, so the next scan turns it into its own
    // token.
    scan_pos = closed_by_cursor ? i : i + 1;
    if (!closed_by_cursor) {
        current_column++;
    }
}

// Collects the literal into str while checking its form, and converts it only once the end is
// known. `i` counts source characters and str holds the digits without separators, so for 1_000
// str is "1000" while i is 5. Starts on a digit, or on a '.' that the caller has seen to be
// followed by one.
void VXScriptTokenizerText::_scan_number() {
    bool period_found = false;
    bool exponent_found = false;
    bool sign_found = false;
    bool hexa_found = false;
    bool bin_found = false;
    String str;
    int i = 0;
    while (true) {
        CharType c = _char_at(scan_pos + i);
        if (c == '.') {
            if (period_found || exponent_found) {
                _push_error("Invalid numeric constant at '.'");
                return;
            }
            if (bin_found) {
                _push_error("Invalid binary constant at '.'");
                return;
            }
            if (hexa_found) {
                _push_error("Invalid hexadecimal constant at '.'");
                return;
            }
            period_found = true;
        } else if (c == 'x') {
            // The x is valid only as the second character after a 0. Testing i as well as str
            // rejects 0_x1, where the separator has left str as "0" but x stands at position 2.
            if (hexa_found || bin_found || str.length() != 1 || str[0] != '0' || i != 1) {
                _push_error("Invalid numeric constant at 'x'");
                return;
            }
            // From here on the hex digit test comes before those for 'b' and 'e', so in 0xbe both
            // letters are digits and not a binary prefix or an exponent. Reordering these branches
            // would break such literals.
            hexa_found = true;
        } else if (hexa_found && is_hex_digit(c)) {
            // a hexadecimal digit (b and e included)
        } else if (c == 'b') {
            if (bin_found || str.length() != 1 || str[0] != '0' || i != 1) {
                _push_error("Invalid numeric constant at 'b'");
                return;
            }
            bin_found = true;
        } else if (c == 'e') {
            if (exponent_found || bin_found) {
                _push_error("Invalid numeric constant at 'e'");
                return;
            }
            exponent_found = true;
        } else if (is_digit(c)) {
            // a decimal digit, also in binary mode: the conversion judges it
        } else if ((c == '-' || c == '+') && exponent_found) {
            if (sign_found) {
                _push_error("Invalid numeric constant at '-'");
                return;
            }
            sign_found = true;
        } else if (c == '_') {
            i++;
            continue; // a digit separator, not part of the value
        } else {
            break;
        }
        str += c;
        i++;
    }

    // The literal has to end in a digit, which rejects the unfinished forms "5.", "1e" and "0x". A
    // trailing separator does not matter because it never entered str.
    CharType last = str.length() ? str[str.length() - 1] : 0;
    if (!(is_digit(last) || (hexa_found && is_hex_digit(last)))) {
        _push_error("Invalid numeric constant: " + str);
        return;
    }
    // The position moves on before the token is pushed, so a number is recorded at the column just
    // after it: 42 starting at column 5 is stored with column 7. Words and operators are recorded
    // at their first character.
    scan_pos += i;
    current_column += i;

    Variant value;
    // The prefix, the dot or the exponent decides the type of the value. 0xFF becomes the integer
    // 255, .5 a real, and 1e3 is also a real although it has no fraction. str still contains its
    // 0x or 0b when it is converted.
    if (hexa_found) {
        value = str.hex_to_int64(true);
    } else if (bin_found) {
        value = str.bin_to_int64(true);
    } else if (period_found || exponent_found) {
        value = str.to_double();
    } else {
        value = str.to_int64();
    }
    _push(TK_CONSTANT).constant = value;
}

// Takes the longest run of letters, digits and underscores, then classifies it with a single
// lookup. The caller has already checked the first character, so the length starts at 1.
void VXScriptTokenizerText::_scan_word() {
    int length = 1;
    while (true) {
        CharType c = _char_at(scan_pos + length);
        if (!is_word_start(c) && !is_digit(c)) {
            break;
        }
        length++;
    }

    // Points straight into the source text, so a String is built only for identifiers and the
    // reserved words cost no allocation.
    const CharType *word = text + scan_pos;
    const WordIndex::Entry *entry = WordIndex::get().find(word, length);
    if (!entry) {
        _push(TK_IDENTIFIER).identifier = StringName(String(word, length));
    } else {
        switch (entry->kind) {
            case WordIndex::WORD_NULL:
                _push(TK_CONSTANT).constant = Variant();
                break;
            case WordIndex::WORD_TRUE:
                _push(TK_CONSTANT).constant = true;
                break;
            case WordIndex::WORD_FALSE:
                _push(TK_CONSTANT).constant = false;
                break;
            case WordIndex::WORD_TYPE:
                _push(TK_BUILT_IN_TYPE).builtin_value = entry->value;
                break;
            case WordIndex::WORD_FUNC:
                _push(TK_BUILT_IN_FUNC).builtin_value = entry->value;
                break;
            // Only keywords remain here, and their entry value is the token code itself, so no
            // further payload is needed.
            default:
                _push(TokenCode(entry->value));
                break;
        }
    }
    scan_pos += length;
    current_column += length;
}

// Pushes exactly one token per call, whatever the input; set_source_text and advance count on this
// to keep the ring in step. At the end of the text it pushes TK_EOF without moving, so lookahead
// beyond the end keeps yielding the same token.
void VXScriptTokenizerText::_scan_next() {
    if (in_error) {
        _push(TK_ERROR).constant = error_message;
        return;
    }
    if (scan_pos >= code_length) {
        _push(TK_EOF);
        return;
    }

    // Whitespace and line continuations make no token.
    while (true) {
        // Checked again on each round because skipping blanks or a continued line can itself reach
        // the end of the text.
        if (scan_pos >= code_length) {
            _push(TK_EOF);
            return;
        }
        CharType c = text[scan_pos];
        if (c == '\t' || c == '\r' || c == ' ') {
            scan_pos++;
            current_column++;
            continue;
        }
        if (c != '\\') {
            break;
        }
        // A backslash directly before the line end joins two lines: no newline token is made and
        // no indentation is measured, but the line number still advances. A carriage return
        // between the backslash and the line feed is accepted.
        scan_pos++;
        current_column++;
        if (scan_pos < code_length && text[scan_pos] == '\r') {
            scan_pos++;
            current_column++;
        }
        // A backslash that ends the text continues nothing: the same error as any other follower.
        if (_char_at(scan_pos) != '\n') {
            _push_error("Expected newline after '\\'.");
            return;
        }
        scan_pos++;
        current_line++;
        current_column = 1;
        // the continued line's leading blanks are skipped by the loop
    }

    CharType c = text[scan_pos];
    CharType next = _char_at(scan_pos + 1);
    TokenCode token = TK_EMPTY; // an operator or punctuation of `length` characters
    int length = 1;
    switch (c) {
        case 0:
            _push(TK_EOF);
            scan_pos++;
            return;
        case '\n':
            _scan_newline();
            return;
        // A comment produces no token of its own. It runs on into the line feed and returns that
        // line's newline token, or TK_EOF at the end of the text, which keeps the rule of one
        // token per call. The column is not tracked meanwhile because the newline resets it.
        case '#': {
            while (true) {
                CharType k = _char_at(scan_pos);
                if (k == 0) {
                    _push(TK_EOF);
                    return;
                }
                if (k == '\n') {
                    _scan_newline();
                    return;
                }
                scan_pos++;
            }
        }
        case '!':
            token = next == '=' ? TK_BANG_EQUAL : TK_NOT;
            length = next == '=' ? 2 : 1;
            break;
        case '=':
            token = next == '=' ? TK_EQUAL_EQUAL : TK_EQUAL;
            length = next == '=' ? 2 : 1;
            break;
        case '<':
        // Both directions share the code, with `c` telling them apart. The three-character form
        // has to be tested before the two-character shift, or >>= would be read as >> followed by
        // =.
        case '>': {
            bool less = c == '<';
            if (next == '=') {
                token = less ? TK_LESS_EQUAL : TK_GREATER_EQUAL;
                length = 2;
            } else if (next == c && _char_at(scan_pos + 2) == '=') {
                token = less ? TK_LESS_LESS_EQUAL : TK_GREATER_GREATER_EQUAL;
                length = 3;
            } else if (next == c) {
                token = less ? TK_LESS_LESS : TK_GREATER_GREATER;
                length = 2;
            } else {
                token = less ? TK_LESS : TK_GREATER;
            }
        } break;
        case '&':
            if (next == '&') {
                token = TK_AND;
                length = 2;
            } else if (next == '=') {
                token = TK_AMPERSAND_EQUAL;
                length = 2;
            } else {
                token = TK_AMPERSAND;
            }
            break;
        case '|':
            if (next == '|') {
                token = TK_OR;
                length = 2;
            } else if (next == '=') {
                token = TK_PIPE_EQUAL;
                length = 2;
            } else {
                token = TK_PIPE;
            }
            break;
        case '-':
            if (next == '=') {
                token = TK_MINUS_EQUAL;
                length = 2;
            } else if (next == '>') {
                token = TK_ARROW;
                length = 2;
            } else {
                token = TK_MINUS;
            }
            break;
        case '+':
            token = next == '=' ? TK_PLUS_EQUAL : TK_PLUS;
            length = next == '=' ? 2 : 1;
            break;
        case '*':
            token = next == '=' ? TK_STAR_EQUAL : TK_STAR;
            length = next == '=' ? 2 : 1;
            break;
        case '/':
            token = next == '=' ? TK_SLASH_EQUAL : TK_SLASH;
            length = next == '=' ? 2 : 1;
            break;
        case '%':
            token = next == '=' ? TK_PERCENT_EQUAL : TK_PERCENT;
            length = next == '=' ? 2 : 1;
            break;
        case '^':
            token = next == '=' ? TK_CARET_EQUAL : TK_CARET;
            length = next == '=' ? 2 : 1;
            break;
        case '~':
            token = TK_TILDE;
            break;
        case '(':
            token = TK_LEFT_PAREN;
            break;
        case ')':
            token = TK_RIGHT_PAREN;
            break;
        case '[':
            token = TK_LEFT_BRACKET;
            break;
        case ']':
            token = TK_RIGHT_BRACKET;
            break;
        case '{':
            token = TK_LEFT_BRACE;
            break;
        case '}':
            token = TK_RIGHT_BRACE;
            break;
        case ',':
            token = TK_COMMA;
            break;
        case ';':
            token = TK_SEMICOLON;
            break;
        case ':':
            token = TK_COLON;
            break;
        case '?':
            token = TK_QUESTION;
            break;
        case '$':
            token = TK_DOLLAR;
            break;
        case '.':
            // A dot directly before a digit starts a number such as .5; otherwise it is the member
            // access dot.
            if (is_digit(next)) {
                _scan_number();
                return;
            }
            token = TK_DOT;
            break;
        case '"':
        case '\'':
            _scan_string(false);
            return;
        case '@':
            // Checked here because _scan_string assumes that it starts on a quote. The '@' is then
            // skipped and the string's contents become a NodePath constant.
            if (next != '"' && next != '\'') {
                _push_error("Unexpected '@'");
                return;
            }
            scan_pos++;
            current_column++;
            _scan_string(true);
            return;
        case CURSOR_CHAR:
            _push(TK_CURSOR);
            scan_pos++;
            current_column++;
            return;
        default:
            if (is_digit(c)) {
                _scan_number();
                return;
            }
            if (is_word_start(c)) {
                _scan_word();
                return;
            }
            _push_error("Unknown character");
            return;
    }

    // Shared exit for all operators and punctuation. The push comes before the position moves, so
    // the token is recorded at its first character.
    _push(token);
    scan_pos += length;
    current_column += length;
}

// Keeps its own copy of the source, because `text` points into it for as long as tokens are
// scanned. All scan state is reset, including a previous error, so one tokenizer can be used for
// several sources in turn.
void VXScriptTokenizerText::set_source_text(const String &p_code) {
    code = p_code;
    code_length = code.length();
    text = code.c_str();
    scan_pos = 0;
    current_line = 1;
    current_column = 1;
    ring_pos = 0;
    in_error = false;
    error_message = String();
    // Scans the first token and MAX_LOOKAHEAD more, so lookahead works before the first advance. A
    // short source fills the rest with TK_EOF.
    for (int i = 0; i < MAX_LOOKAHEAD + 1; i++) {
        _scan_next();
    }
}

// Scans one new token per step, which slides the window of readable tokens forward by one. The
// text is not scanned backwards; earlier tokens are reached through negative offsets, as far as
// the ring still holds them.
void VXScriptTokenizerText::advance(int p_amount) {
    ERR_FAIL_COND(p_amount <= 0);
    for (int i = 0; i < p_amount; i++) {
        _scan_next();
    }
}

// -- VXScriptTokenizerText: accessors -------------------------------------------------------------

#define CHECK_OFFSET(m_retval)                                                                                         \
    ERR_FAIL_COND_V(p_offset <= -MAX_LOOKAHEAD, m_retval);                                                             \
    ERR_FAIL_COND_V(p_offset >= MAX_LOOKAHEAD, m_retval)

// Offset 0 is the current token, negative offsets look back and positive ones ahead. As in all the
// accessors of this section, the magnitude must stay below MAX_LOOKAHEAD; otherwise an error is
// reported and the fallback value is returned.
VXScriptTokenizer::TokenCode VXScriptTokenizerText::get_token(int p_offset) const {
    CHECK_OFFSET(TK_ERROR);
    return tk_rb[_slot(p_offset)].type;
}

int VXScriptTokenizerText::get_token_line(int p_offset) const {
    CHECK_OFFSET(-1);
    return tk_rb[_slot(p_offset)].line;
}

int VXScriptTokenizerText::get_token_column(int p_offset) const {
    CHECK_OFFSET(-1);
    return tk_rb[_slot(p_offset)].column;
}

// The reference points into the ring and is overwritten once enough tokens have been scanned, so
// copy the value before advancing far. On a wrong offset or type the constant of slot 0 is
// returned merely to have something to refer to; its content means nothing.
const Variant &VXScriptTokenizerText::get_token_constant(int p_offset) const {
    CHECK_OFFSET(tk_rb[0].constant);
    int ofs = _slot(p_offset);
    ERR_FAIL_COND_V(tk_rb[ofs].type != TK_CONSTANT, tk_rb[0].constant);
    return tk_rb[ofs].constant;
}

StringName VXScriptTokenizerText::get_token_identifier(int p_offset) const {
    CHECK_OFFSET(StringName());
    int ofs = _slot(p_offset);
    ERR_FAIL_COND_V(tk_rb[ofs].type != TK_IDENTIFIER, StringName());
    return tk_rb[ofs].identifier;
}

// FUNC_MAX stands for "no function" and is returned for a bad offset or another kind of token.
VXScriptFunctions::Function VXScriptTokenizerText::get_token_built_in_func(int p_offset) const {
    CHECK_OFFSET(VXScriptFunctions::FUNC_MAX);
    int ofs = _slot(p_offset);
    ERR_FAIL_COND_V(tk_rb[ofs].type != TK_BUILT_IN_FUNC, VXScriptFunctions::FUNC_MAX);
    return VXScriptFunctions::Function(tk_rb[ofs].builtin_value);
}

Variant::Type VXScriptTokenizerText::get_token_type(int p_offset) const {
    CHECK_OFFSET(Variant::NIL);
    int ofs = _slot(p_offset);
    ERR_FAIL_COND_V(tk_rb[ofs].type != TK_BUILT_IN_TYPE, Variant::NIL);
    return Variant::Type(tk_rb[ofs].builtin_value);
}

// Only a newline token carries an indentation, that of the line it opens, so ask at the newline
// and not at the first token of the line.
int VXScriptTokenizerText::get_token_line_indent(int p_offset) const {
    CHECK_OFFSET(0);
    int ofs = _slot(p_offset);
    ERR_FAIL_COND_V(tk_rb[ofs].type != TK_NEWLINE, 0);
    return (int)tk_rb[ofs].constant.operator Vector2().x;
}

int VXScriptTokenizerText::get_token_line_tab_indent(int p_offset) const {
    CHECK_OFFSET(0);
    int ofs = _slot(p_offset);
    ERR_FAIL_COND_V(tk_rb[ofs].type != TK_NEWLINE, 0);
    return (int)tk_rb[ofs].constant.operator Vector2().y;
}

String VXScriptTokenizerText::get_token_error(int p_offset) const {
    CHECK_OFFSET(String());
    int ofs = _slot(p_offset);
    ERR_FAIL_COND_V(tk_rb[ofs].type != TK_ERROR, String());
    return tk_rb[ofs].constant;
}

#undef CHECK_OFFSET

// -- VXScriptTokenizerBuffer: writer --------------------------------------------------------------

static void encode_uint32_le(uint32_t p_value, uint8_t *r_bytes) {
    // The byte order is fixed by shifts rather than by copying memory, so a buffer reads the same
    // on every platform.
    r_bytes[0] = p_value & 0xff;
    r_bytes[1] = (p_value >> 8) & 0xff;
    r_bytes[2] = (p_value >> 16) & 0xff;
    r_bytes[3] = (p_value >> 24) & 0xff;
}

static uint32_t decode_uint32_le(const uint8_t *p_bytes) {
    return (uint32_t)p_bytes[0] | ((uint32_t)p_bytes[1] << 8) | ((uint32_t)p_bytes[2] << 16) |
           ((uint32_t)p_bytes[3] << 24);
}

// Compiles a source in three steps: collect tokens with deduplicated tables, add up the size of
// every section, then write them into one buffer. An empty vector signals failure, including a
// source that does not tokenize. The section order and record forms must stay in step with
// set_code_buffer.
Vector<uint8_t> VXScriptTokenizerBuffer::parse_code_string(const String &p_code) {
    VXScriptTokenizerText tt;
    tt.set_source_text(p_code);

    // Each map finds the index of a value already seen, and the list beside it keeps the values in
    // index order for writing. The index of a new value is the list's size before it is appended,
    // so the two must always grow together.
    HashMap<StringName, int> identifier_map;
    Vector<StringName> identifier_list;
    HashMap<Variant, int, VariantHasher, VariantComparator> constant_map;
    Vector<Variant> constant_list;
    LocalVector<LineEntry> lines; // (first token index, line), in token order
    LocalVector<uint32_t> token_values;
    int last_line = -1;

    while (true) {
        int line = tt.get_token_line();
        if (line != last_line) {
            // A line entry keeps 24 bits of line number: a longer file cannot be stored faithfully.
            ERR_FAIL_COND_V_MSG(line > LINE_MASK, Vector<uint8_t>(), "Script too long for a compiled buffer.");
            last_line = line;
            lines.push_back({token_values.size(), (uint32_t)line});
        }

        TokenCode code = tt.get_token();
        uint32_t payload = 0;
        switch (code) {
            case TK_IDENTIFIER: {
                StringName name = tt.get_token_identifier();
                int *index = identifier_map.getptr(name);
                if (index) {
                    payload = *index;
                } else {
                    payload = identifier_list.size();
                    identifier_map[name] = payload;
                    identifier_list.push_back(name);
                }
            } break;
            case TK_CONSTANT: {
                const Variant &value = tt.get_token_constant();
                int *index = constant_map.getptr(value);
                if (index) {
                    payload = *index;
                } else {
                    payload = constant_list.size();
                    constant_map[value] = payload;
                    constant_list.push_back(value);
                }
            } break;
            case TK_BUILT_IN_TYPE:
                payload = tt.get_token_type();
                break;
            case TK_BUILT_IN_FUNC:
                payload = tt.get_token_built_in_func();
                break;
            case TK_NEWLINE:
                // Only the width is stored. The number of tabs is dropped, and the buffer's tab
                // indent accessor returns 0 accordingly.
                payload = tt.get_token_line_indent();
                break;
            case TK_ERROR:
                ERR_FAIL_V(Vector<uint8_t>());
            default:
                break;
        }
        // Payloads wider than 24 bits would spill into nothing: an indentation or table that large
        // cannot be stored.
        ERR_FAIL_COND_V(payload > (0xffffffffu >> TOKEN_PAYLOAD_SHIFT), Vector<uint8_t>());
        // Code in the low bits, payload above them. The size check has to come before this shift,
        // because bits pushed out at the top would silently select another identifier or constant.
        token_values.push_back((uint32_t)code | (payload << TOKEN_PAYLOAD_SHIFT));
        // Stops after the end token has been stored, because the reader insists that it is the
        // last one.
        if (code == TK_EOF) {
            break;
        }
        tt.advance();
    }

    // Measure every section first so the buffer is sized once.
    Vector<CharString> identifier_bytes;
    // Summed in 64 bits so that a huge script cannot wrap the total before the limit below is
    // tested.
    uint64_t total = HEADER_SIZE;
    for (int i = 0; i < identifier_list.size(); i++) {
        CharString utf8 = String(identifier_list[i]).utf8();
        identifier_bytes.push_back(utf8);
        // A length word, then the UTF-8 bytes with a terminating zero, rounded up to a multiple of
        // four. "speed" has 5 bytes, 6 with the zero, so 8 are stored and the record takes 12.
        total += 4 + ((utf8.length() + 1 + 3) & ~3);
    }
    Vector<int> constant_sizes;
    for (int i = 0; i < constant_list.size(); i++) {
        int len = 0;
        // With no output buffer the call only reports the encoded length. The real encoding below
        // uses the same arguments otherwise and must give the same length.
        Error err = encode_variant(constant_list[i], nullptr, len, false);
        ERR_FAIL_COND_V_MSG(err != OK, Vector<uint8_t>(), "Error when trying to encode Variant.");
        constant_sizes.push_back(len);
        total += len;
    }
    total += (uint64_t)lines.size() * 8;
    for (uint32_t i = 0; i < token_values.size(); i++) {
        // A token without payload takes one byte, any other four. Index 0 counts as no payload, so
        // the first identifier is a single byte. In "var a", line feed, "var b" only the index 1
        // of b needs the wide form: five single bytes with the end token, plus four, make 9.
        total += (token_values[i] >> TOKEN_PAYLOAD_SHIFT) ? 4 : 1;
    }
    // The vector is sized with an int, so the total must fit in one before the cast below.
    ERR_FAIL_COND_V_MSG(total > 0x7fffffff, Vector<uint8_t>(), "Compiled script too large.");

    Vector<uint8_t> buf;
    ERR_FAIL_COND_V(buf.resize((int)total) != OK, Vector<uint8_t>());
    uint8_t *w = buf.ptrw();
    w[0] = 'V';
    w[1] = 'X';
    w[2] = 'S';
    w[3] = 'C';
    // After the four marker bytes the header holds the version and then the counts of identifiers,
    // constants, line entries and tokens, in the order in which their sections follow.
    encode_uint32_le(BUFFER_VERSION, w + 4);
    encode_uint32_le(identifier_list.size(), w + 8);
    encode_uint32_le(constant_list.size(), w + 12);
    encode_uint32_le(lines.size(), w + 16);
    encode_uint32_le(token_values.size(), w + 20);
    w += HEADER_SIZE;

    for (int i = 0; i < identifier_bytes.size(); i++) {
        const CharString &utf8 = identifier_bytes[i];
        int length = utf8.length();
        uint32_t padded = (length + 1 + 3) & ~3;
        encode_uint32_le(padded, w);
        w += 4;
        for (uint32_t j = 0; j < padded; j++) {
            // The terminating zero and the padding are combined with the same byte as the text, so
            // the reader can undo the whole record uniformly. Applying the xor twice restores the
            // original, which ties the constant to every buffer already written.
            uint8_t byte = (int)j < length ? (uint8_t)utf8[j] : 0;
            w[j] = byte ^ IDENTIFIER_SCRAMBLE_BYTE;
        }
        w += padded;
    }

    for (int i = 0; i < constant_list.size(); i++) {
        int len = 0;
        Error err = encode_variant(constant_list[i], w, len, false);
        ERR_FAIL_COND_V_MSG(err != OK || len != constant_sizes[i], Vector<uint8_t>(),
                            "Error when trying to encode Variant.");
        w += len;
    }

    for (uint32_t i = 0; i < lines.size(); i++) {
        encode_uint32_le(lines[i].token, w);
        encode_uint32_le(lines[i].packed, w + 4);
        w += 8;
    }

    for (uint32_t i = 0; i < token_values.size(); i++) {
        uint32_t value = token_values[i];
        // This test must match the one used for measuring. The flag sits in the low byte, and
        // little-endian order puts that byte first, so the reader can tell the width from the
        // first byte alone. Token codes therefore must never use the flag's bit.
        if (value >> TOKEN_PAYLOAD_SHIFT) {
            encode_uint32_le(value | WIDE_TOKEN_FLAG, w);
            w += 4;
        } else {
            *w++ = (uint8_t)value;
        }
    }
    return buf;
}

// -- VXScriptTokenizerBuffer: reader --------------------------------------------------------------

Error VXScriptTokenizerBuffer::set_code_buffer(const Vector<uint8_t> &p_buffer) {
    // Reads the sections in the order the writer stored them and refuses the buffer at the first
    // inconsistency. The length is tested before the marker bytes, so a short or empty buffer is
    // never indexed.
    const uint8_t *buf = p_buffer.ptr();
    int buf_len = p_buffer.size();
    ERR_FAIL_COND_V(buf_len < HEADER_SIZE || buf[0] != 'V' || buf[1] != 'X' || buf[2] != 'S' || buf[3] != 'C',
                    ERR_INVALID_DATA);

    int version = (int)decode_uint32_le(buf + 4);
    ERR_FAIL_COND_V_MSG(version > BUFFER_VERSION, ERR_INVALID_DATA,
                        "Bytecode is too recent! Please use a newer engine version.");

    uint32_t identifier_count = decode_uint32_le(buf + 8);
    uint32_t constant_count = decode_uint32_le(buf + 12);
    uint32_t line_count = decode_uint32_le(buf + 16);
    uint32_t token_count = decode_uint32_le(buf + 20);

    const uint8_t *b = buf + HEADER_SIZE;
    // From here on `b` is the read position and total_len the number of bytes left behind it.
    // Every read must check total_len first and then move both by the same amount.
    uint32_t total_len = buf_len - HEADER_SIZE;

    // Each record takes at least four bytes (a length word, an encoded value's type word), each
    // line entry eight and each token one: counts that cannot fit are refused before anything is
    // allocated.
    ERR_FAIL_COND_V((uint64_t)identifier_count * 4 > total_len, ERR_INVALID_DATA);
    ERR_FAIL_COND_V((uint64_t)constant_count * 4 > total_len, ERR_INVALID_DATA);
    ERR_FAIL_COND_V((uint64_t)token_count > total_len, ERR_INVALID_DATA);

    // The previous contents are gone from here on. An error further down leaves the tables empty
    // or partly filled, so the object may be read only after OK was returned.
    identifiers.clear();
    constants.clear();
    line_table.clear();
    tokens.clear();
    token = 0;

    ERR_FAIL_COND_V(identifiers.resize(identifier_count) != OK, ERR_OUT_OF_MEMORY);
    StringName *identifier_w = identifiers.ptrw();
    for (uint32_t i = 0; i < identifier_count; i++) {
        ERR_FAIL_COND_V(total_len < 4, ERR_INVALID_DATA);
        uint32_t len = decode_uint32_le(b);
        b += 4;
        total_len -= 4;
        ERR_FAIL_COND_V(len > total_len, ERR_INVALID_DATA);
        // The writer always stores the terminating zero; an empty record has nothing to end.
        ERR_FAIL_COND_V(len == 0, ERR_INVALID_DATA);
        CharString cs;
        ERR_FAIL_COND_V(cs.resize(len) != OK, ERR_OUT_OF_MEMORY);
        char *cw = cs.ptrw();
        for (uint32_t j = 0; j < len; j++) {
            cw[j] = b[j] ^ IDENTIFIER_SCRAMBLE_BYTE;
        }
        // Ends the text whatever the record contained, since parse_utf8 is given no length and
        // reads up to a zero.
        cw[len - 1] = 0;
        String s;
        s.parse_utf8(cw);
        identifier_w[i] = s;
        b += len;
        total_len -= len;
    }

    ERR_FAIL_COND_V(constants.resize(constant_count) != OK, ERR_OUT_OF_MEMORY);
    Variant *constant_w = constants.ptrw();
    for (uint32_t i = 0; i < constant_count; i++) {
        Variant v;
        int len = 0;
        // Receives the number of bytes left as its limit and reports in `len` how many the value
        // took, which is the only way to know where the next constant begins.
        Error err = decode_variant(v, b, (int)total_len, &len, false);
        if (err) {
            return err;
        }
        // A byte array's padding is counted even when the buffer ends before it.
        ERR_FAIL_COND_V((uint32_t)len > total_len, ERR_INVALID_DATA);
        constant_w[i] = v;
        b += len;
        total_len -= len;
    }

    // Multiplying in 64 bits keeps a large count from wrapping to a small one. This check also
    // makes the 32-bit product further down exact.
    ERR_FAIL_COND_V((uint64_t)line_count * 8 > total_len, ERR_INVALID_DATA);
    {
        // Read in file order, sorted once by token index (the file order breaks ties), then one
        // entry kept per index: the last in the file replaces the earlier ones. Inserting each
        // entry in place would cost a shift per entry on a table stored backwards.
        LocalVector<ReadLineEntry> read;
        read.resize(line_count); // bounded above by the bytes the buffer holds
        for (uint32_t i = 0; i < line_count; i++) {
            read[i] = {decode_uint32_le(b), i, decode_uint32_le(b + 4)};
            b += 8;
        }
        read.sort();
        line_table.reserve(line_count);
        for (uint32_t i = 0; i < line_count; i++) {
            // Of several entries for one token index only the last of the run survives. Entries
            // for tokens 5, 0, 5 sort to 0, 5, 5, and the later 5 of the file is kept. The result
            // is strictly ascending, which the binary search in _line_entry needs.
            if (i + 1 < line_count && read[i + 1].token == read[i].token) {
                continue;
            }
            line_table.push_back({read[i].token, read[i].packed});
        }
    }
    total_len -= line_count * 8;

    ERR_FAIL_COND_V(tokens.resize(token_count) != OK, ERR_OUT_OF_MEMORY);
    uint32_t *token_w = tokens.ptrw();
    for (uint32_t i = 0; i < token_count; i++) {
        ERR_FAIL_COND_V(total_len < 1, ERR_INVALID_DATA);
        // The first byte tells the width of the token, so it is examined before three more bytes
        // are asked for. The flag is removed on reading and the stored value is again code plus
        // payload.
        if (*b & WIDE_TOKEN_FLAG) {
            ERR_FAIL_COND_V(total_len < 4, ERR_INVALID_DATA);
            token_w[i] = decode_uint32_le(b) & ~(uint32_t)WIDE_TOKEN_FLAG;
            b += 4;
            total_len -= 4;
        } else {
            token_w[i] = *b;
            b += 1;
            total_len -= 1;
        }
        // Every payload must name something that exists, so the accessors never see a stray index.
        uint32_t code = token_w[i] & TOKEN_CODE_MASK;
        uint32_t payload = token_w[i] >> TOKEN_PAYLOAD_SHIFT;
        // Checked for narrow tokens too: their payload is 0, which is still out of range when the
        // identifier or constant table is empty. A newline's payload is a plain width and needs no
        // limit.
        ERR_FAIL_COND_V_MSG(code >= TK_MAX, ERR_INVALID_DATA, "Invalid token code in compiled script.");
        ERR_FAIL_COND_V_MSG(code == TK_IDENTIFIER && payload >= identifier_count, ERR_INVALID_DATA,
                            "Invalid identifier index in compiled script.");
        ERR_FAIL_COND_V_MSG(code == TK_CONSTANT && payload >= constant_count, ERR_INVALID_DATA,
                            "Invalid constant index in compiled script.");
        ERR_FAIL_COND_V_MSG(code == TK_BUILT_IN_FUNC && payload >= VXScriptFunctions::FUNC_MAX, ERR_INVALID_DATA,
                            "Invalid built-in function in compiled script.");
        ERR_FAIL_COND_V_MSG(code == TK_BUILT_IN_TYPE && payload >= Variant::VARIANT_MAX, ERR_INVALID_DATA,
                            "Invalid built-in type in compiled script.");
    }
    // The writer ends every stream with its end-of-file token; the parser stops there and never
    // advances past it. Without one it would stand at the last token for ever.
    ERR_FAIL_COND_V_MSG(token_count == 0 || (token_w[token_count - 1] & TOKEN_CODE_MASK) != TK_EOF, ERR_INVALID_DATA,
                        "Compiled script does not end with its end-of-file token.");

    token = 0;
    return OK;
}

// -- VXScriptTokenizerBuffer: accessors -----------------------------------------------------------

VXScriptTokenizer::TokenCode VXScriptTokenizerBuffer::get_token(int p_offset) const {
    // Positions before the first token or after the last read as TK_EOF without an error, so a
    // parser may look ahead near the end of the stream.
    int offset = token + p_offset;
    if (offset < 0 || offset >= tokens.size()) {
        return TK_EOF;
    }
    uint32_t code = tokens.ptr()[offset] & TOKEN_CODE_MASK;
    // A code past the table cannot come from the writer; read it as the end.
    return code < TK_MAX ? TokenCode(code) : TK_EOF;
}

// Unlike its text counterpart, this accessor does not compare the token's code. The caller must
// have seen TK_IDENTIFIER at this offset; the payload of another kind of token would be taken as
// an index into the names.
StringName VXScriptTokenizerBuffer::get_token_identifier(int p_offset) const {
    int offset = token + p_offset;
    ERR_FAIL_INDEX_V(offset, tokens.size(), StringName());
    uint32_t identifier = tokens.ptr()[offset] >> TOKEN_PAYLOAD_SHIFT;
    ERR_FAIL_UNSIGNED_INDEX_V(identifier, (uint32_t)identifiers.size(), StringName());
    return identifiers[identifier];
}

// The reference stays valid until the next set_code_buffer, as advancing does not touch the table.
// A bad offset or index gives the shared nil value.
const Variant &VXScriptTokenizerBuffer::get_token_constant(int p_offset) const {
    int offset = token + p_offset;
    ERR_FAIL_INDEX_V(offset, tokens.size(), nil_value);
    uint32_t constant = tokens.ptr()[offset] >> TOKEN_PAYLOAD_SHIFT;
    ERR_FAIL_UNSIGNED_INDEX_V(constant, (uint32_t)constants.size(), nil_value);
    return constants[constant];
}

VXScriptFunctions::Function VXScriptTokenizerBuffer::get_token_built_in_func(int p_offset) const {
    int offset = token + p_offset;
    ERR_FAIL_INDEX_V(offset, tokens.size(), VXScriptFunctions::FUNC_MAX);
    uint32_t func = tokens.ptr()[offset] >> TOKEN_PAYLOAD_SHIFT;
    // An index past the table names no function: the parser sees FUNC_MAX and refuses it.
    return func < VXScriptFunctions::FUNC_MAX ? VXScriptFunctions::Function(func) : VXScriptFunctions::FUNC_MAX;
}

Variant::Type VXScriptTokenizerBuffer::get_token_type(int p_offset) const {
    int offset = token + p_offset;
    ERR_FAIL_INDEX_V(offset, tokens.size(), Variant::NIL);
    uint32_t type = tokens.ptr()[offset] >> TOKEN_PAYLOAD_SHIFT;
    return type < Variant::VARIANT_MAX ? Variant::Type(type) : Variant::NIL;
}

int VXScriptTokenizerBuffer::get_token_line_indent(int p_offset) const {
    int offset = token + p_offset;
    ERR_FAIL_INDEX_V(offset, tokens.size(), 0);
    // The payload of a newline token is the indentation width itself, not an index. The caller has
    // to make sure that the token is a newline.
    return tokens.ptr()[offset] >> TOKEN_PAYLOAD_SHIFT;
}

int VXScriptTokenizerBuffer::get_token_line_tab_indent(int /*p_offset*/) const {
    return 0; // not stored
}

uint32_t VXScriptTokenizerBuffer::_line_entry(int p_offset) const {
    // The table must not be empty; both callers test for that first. The search leaves in `low`
    // the number of entries at or below pos, so the wanted one is just before it. With entries at
    // tokens 0, 4 and 9 and pos 6, low ends at 2 and entry 1, starting at token 4, is used.
    uint32_t pos = (uint32_t)(token + p_offset);
    // Greatest token index not above pos; the first entry when all lie above it.
    uint32_t low = 0;
    uint32_t high = line_table.size();
    while (low < high) {
        uint32_t mid = (low + high) / 2;
        if (line_table[mid].token <= pos) {
            low = mid + 1;
        } else {
            high = mid;
        }
    }
    return line_table[low > 0 ? low - 1 : 0].packed;
}

int VXScriptTokenizerBuffer::get_token_line(int p_offset) const {
    if (line_table.size() == 0) {
        return -1;
    }
    return _line_entry(p_offset) & LINE_MASK;
}

int VXScriptTokenizerBuffer::get_token_column(int p_offset) const {
    if (line_table.size() == 0) {
        return -1;
    }
    // Line and column share one packed word. Buffers from parse_code_string carry only the line in
    // it, so no real column can be expected from them.
    return _line_entry(p_offset) >> COLUMN_SHIFT;
}

String VXScriptTokenizerBuffer::get_token_error(int /*p_offset*/) const {
    // The writer gives up on a source with an error token, so its buffers contain no message to
    // return.
    ERR_FAIL_V(String());
}

void VXScriptTokenizerBuffer::advance(int p_amount) {
    // A step that would leave the token list is refused and the position stays where it is, so the
    // end token remains current. Only the resulting index is checked, so a negative amount moves
    // back, which the text tokenizer refuses.
    ERR_FAIL_INDEX(p_amount + token, tokens.size());
    token += p_amount;
}
