#ifndef VEXEL_VXSCRIPT_TOKENIZER_H
#define VEXEL_VXSCRIPT_TOKENIZER_H

// Tokens of the script language and the two token streams the parser reads: the text tokenizer,
// which scans source text on demand, and the buffer tokenizer, which replays a compiled token
// buffer (.vxc). Token codes and the index order of built-in types and functions are stored in
// compiled buffers: never renumber them.
//
// Sections:
//   VXScriptTokenizer        the token codes, the abstract stream, names and literals
//   VXScriptTokenizerText    the scanner over source text
//   VXScriptTokenizerBuffer  the compiled buffer: writer, reader and replay

#include "core/string/string_name.h"
#include "core/templates/local_vector.h"
#include "core/templates/vector.h"
#include "core/variant/variant.h"
#include "modules/vxscript/vxscript_functions.h"

// -- VXScriptTokenizer ----------------------------------------------------------------------------

class VXScriptTokenizer {
public:
    enum TokenCode {
        TK_EMPTY,
        TK_IDENTIFIER,
        TK_CONSTANT,
        TK_SELF,
        TK_BUILT_IN_TYPE,
        TK_BUILT_IN_FUNC,
        TK_IN,
        TK_EQUAL_EQUAL,
        TK_BANG_EQUAL,
        TK_LESS,
        TK_LESS_EQUAL, // 10
        TK_GREATER,
        TK_GREATER_EQUAL,
        TK_AND,
        TK_OR,
        TK_NOT,
        TK_PLUS,
        TK_MINUS,
        TK_STAR,
        TK_SLASH,
        TK_PERCENT, // 20
        TK_LESS_LESS,
        TK_GREATER_GREATER,
        TK_EQUAL,
        TK_PLUS_EQUAL,
        TK_MINUS_EQUAL,
        TK_STAR_EQUAL,
        TK_SLASH_EQUAL,
        TK_PERCENT_EQUAL,
        TK_LESS_LESS_EQUAL,
        TK_GREATER_GREATER_EQUAL, // 30
        TK_AMPERSAND_EQUAL,
        TK_PIPE_EQUAL,
        TK_CARET_EQUAL,
        TK_AMPERSAND,
        TK_PIPE,
        TK_CARET,
        TK_TILDE,
        TK_IF,
        TK_ELIF,
        TK_ELSE, // 40
        TK_FOR,
        TK_WHILE,
        TK_BREAK,
        TK_CONTINUE,
        TK_PASS,
        TK_RETURN,
        TK_MATCH,
        TK_FUNC,
        TK_CLASS,
        TK_CLASS_NAME, // 50
        TK_EXTENDS,
        TK_IS,
        TK_ONREADY,
        TK_TOOL,
        TK_STATIC,
        TK_EXPORT,
        TK_SETGET,
        TK_CONST,
        TK_VAR,
        TK_AS, // 60
        TK_VOID,
        TK_ENUM,
        TK_PRELOAD,
        TK_ASSERT,
        TK_YIELD,
        TK_SIGNAL,
        TK_BREAKPOINT,
        TK_REMOTE,
        TK_SYNC,
        TK_MASTER, // 70
        TK_SLAVE,
        TK_PUPPET,
        TK_REMOTESYNC,
        TK_MASTERSYNC,
        TK_PUPPETSYNC,
        TK_LEFT_BRACKET,
        TK_RIGHT_BRACKET,
        TK_LEFT_BRACE,
        TK_RIGHT_BRACE,
        TK_LEFT_PAREN, // 80
        TK_RIGHT_PAREN,
        TK_COMMA,
        TK_SEMICOLON,
        TK_DOT,
        TK_QUESTION,
        TK_COLON,
        TK_DOLLAR,
        TK_ARROW,
        TK_NEWLINE,
        TK_PI, // 90
        TK_TAU,
        TK_UNDERSCORE,
        TK_INF,
        TK_NAN,
        TK_ERROR,
        TK_EOF,
        TK_CURSOR,
        TK_MAX // 98, the count
    };

    // The display name of a code, as messages show it ("'=='", "Identifier"); "<error>" with a
    // report for a code outside the table.
    static const char *get_token_name(TokenCode p_token);

    // Offsets count from the current token: 0 is the current one, 1 the next, -1 the previous.
    virtual const Variant &get_token_constant(int p_offset = 0) const = 0;
    virtual TokenCode get_token(int p_offset = 0) const = 0;
    virtual StringName get_token_identifier(int p_offset = 0) const = 0;
    virtual VXScriptFunctions::Function get_token_built_in_func(int p_offset = 0) const = 0;
    virtual Variant::Type get_token_type(int p_offset = 0) const = 0;
    virtual int get_token_line(int p_offset = 0) const = 0;
    virtual int get_token_column(int p_offset = 0) const = 0;
    virtual int get_token_line_indent(int p_offset = 0) const = 0;
    virtual int get_token_line_tab_indent(int p_offset = 0) const = 0;
    virtual String get_token_error(int p_offset = 0) const = 0;
    virtual void advance(int p_amount = 1) = 0;
    virtual ~VXScriptTokenizer() {}

    // The source text of the current token when it is a word (identifier, keyword, built-in type
    // or function, null/true/false); other tokens report "Failed to get token literal." and give
    // the empty name.
    StringName get_token_literal() const;
    // Whether the token at p_offset may stand where a name is expected. With p_variable_safe, only
    // words that may name a variable (not keywords such as "if", "self" or "PI").
    bool can_token_be_name(int p_offset = 0, bool p_variable_safe = false) const;

    // The keyword text of a code (first row of the keyword table), or null.
    static const char *get_keyword_text(TokenCode p_token);
    // The name of a built-in type as scripts write it ("float" for REAL), or null for none.
    static const char *get_built_in_type_name(Variant::Type p_type);
};

// -- VXScriptTokenizerText ------------------------------------------------------------------------

class VXScriptTokenizerText : public VXScriptTokenizer {
public:
    enum {
        MAX_LOOKAHEAD = 4,
        RING_SIZE = 2 * MAX_LOOKAHEAD + 1, // the slots that take part in offset arithmetic
    };

private:
    struct TokenRecord {
        TokenCode type = TK_EMPTY;
        StringName identifier; // TK_IDENTIFIER
        Variant constant;      // TK_CONSTANT value; TK_ERROR message; TK_NEWLINE (width, tabs) as a Vector2
        int builtin_value = 0; // TK_BUILT_IN_TYPE type or TK_BUILT_IN_FUNC index
        int line = 0;          // from 1; 0 for a slot never filled
        int column = 0;        // from 1; 0 for a slot never filled
    };

    String code;
    const CharType *text = nullptr; // code's characters, valid while code is not written
    int code_length = 0;
    int scan_pos = 0;
    int current_line = 1;
    int current_column = 1;
    TokenRecord tk_rb[RING_SIZE];
    int ring_pos = 0; // the slot the next scanned token fills
    String error_message;
    bool in_error = false; // after the first scan error every scan repeats it

    CharType _char_at(int p_pos) const { return p_pos < code_length ? text[p_pos] : 0; }
    TokenRecord &_push(TokenCode p_type);
    void _push_error(const String &p_message);
    void _scan_newline();
    void _scan_string(bool p_node_path);
    void _scan_number();
    void _scan_word();
    void _scan_next();

    int _slot(int p_offset) const { return (RING_SIZE + ring_pos + p_offset - MAX_LOOKAHEAD - 1) % RING_SIZE; }

public:
    // Takes the text and scans the first five tokens: the first token becomes current.
    void set_source_text(const String &p_code);

    const Variant &get_token_constant(int p_offset = 0) const override;
    TokenCode get_token(int p_offset = 0) const override;
    StringName get_token_identifier(int p_offset = 0) const override;
    VXScriptFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
    Variant::Type get_token_type(int p_offset = 0) const override;
    int get_token_line(int p_offset = 0) const override;
    int get_token_column(int p_offset = 0) const override;
    int get_token_line_indent(int p_offset = 0) const override;
    int get_token_line_tab_indent(int p_offset = 0) const override;
    String get_token_error(int p_offset = 0) const override;
    // Positive amounts only; scans one token per step.
    void advance(int p_amount = 1) override;
};

// -- VXScriptTokenizerBuffer ----------------------------------------------------------------------

class VXScriptTokenizerBuffer : public VXScriptTokenizer {
public:
    enum {
        BUFFER_VERSION = 13,
        HEADER_SIZE = 24,
        TOKEN_PAYLOAD_SHIFT = 8,
        TOKEN_CODE_MASK = (1 << TOKEN_PAYLOAD_SHIFT) - 1,
        WIDE_TOKEN_FLAG = 0x80, // set in the first byte of a four-byte token entry
        IDENTIFIER_SCRAMBLE_BYTE = 0xb6,
        LINE_MASK = 0xffffff, // low 24 bits of a line entry; the high 8 hold a column
        COLUMN_SHIFT = 24,
    };

private:
    Vector<StringName> identifiers;
    Vector<Variant> constants;
    struct LineEntry {
        uint32_t token;  // index of the first token of a line
        uint32_t packed; // line in the low 24 bits, column in the high 8
    };
    LocalVector<LineEntry> line_table; // sorted by token index, one entry per index
    // A line entry as read, with its place in the file, which breaks ties between equal indices.
    struct ReadLineEntry {
        uint32_t token;
        uint32_t order;
        uint32_t packed;
        bool operator<(const ReadLineEntry &p_other) const {
            return token != p_other.token ? token < p_other.token : order < p_other.order;
        }
    };
    Vector<uint32_t> tokens;
    Variant nil_value;
    int token = 0; // position of the current token

    uint32_t _line_entry(int p_offset) const;

public:
    // The compiled buffer of a source text; empty (with a report) when the text does not scan or a
    // constant cannot be encoded.
    static Vector<uint8_t> parse_code_string(const String &p_code);
    // Reads a compiled buffer. Every count and length is checked against the bytes left first; a
    // bad buffer fails with ERR_INVALID_DATA (or the Variant decoder's error) and a report.
    Error set_code_buffer(const Vector<uint8_t> &p_buffer);

    const Variant &get_token_constant(int p_offset = 0) const override;
    TokenCode get_token(int p_offset = 0) const override;
    StringName get_token_identifier(int p_offset = 0) const override;
    VXScriptFunctions::Function get_token_built_in_func(int p_offset = 0) const override;
    Variant::Type get_token_type(int p_offset = 0) const override;
    int get_token_line(int p_offset = 0) const override;
    int get_token_column(int p_offset = 0) const override;
    int get_token_line_indent(int p_offset = 0) const override;
    int get_token_line_tab_indent(int p_offset = 0) const override;
    String get_token_error(int p_offset = 0) const override;
    // Any amount that keeps the position inside the token array.
    void advance(int p_amount = 1) override;
};

#endif // VEXEL_VXSCRIPT_TOKENIZER_H
