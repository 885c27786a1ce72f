#ifndef VEXEL_VARIANT_PARSER_H
#define VEXEL_VARIANT_PARSER_H

// The text form of values: what project settings, configuration files, text scenes and resources and
// the scripts' value-to-text conversion store.
//
// VariantParser reads it in two layers: get_token cuts a character Stream into tokens; parse_value
// builds one value from tokens (literals, math-type constructors, arrays, dictionaries, objects,
// resource references, pool arrays) and parse_tag reads a bracketed section header. The line reader
// parse_tag_assign_eof alternates tags with key = value lines. The readers return an Error with one
// message in the caller's error text and advance the caller's line counter for every line feed they
// consume; they print nothing themselves (the conversions they call may: colour codes, integers out of
// range, node paths). Nesting deeper than MAX_DEPTH levels fails instead of exhausting the stack.
//
// VariantWriter writes that form back. Every text it produces reads back to an equal value, reals
// included: doubles with the fewest digits that read back to the same double, the single-precision
// components of the math types with the fewest that read back to the same float. The exceptions are
// values that no text can restore: an RID (its id comes back as an int), an object (a new one of the
// same class comes back, with its stored and script properties set), a null object (nil comes back)
// and the sign of a zero. A resource is written through the caller's resource hook when it gives
// text, otherwise field by field like any other object.

#include "core/error/error_list.h"
#include "core/templates/map.h"
#include "core/object/reference.h"
#include "core/string/ustring.h"
#include "core/variant/variant.h"
#include "core/templates/vector.h"
#include "core/variant/visit_guard.h"

class FileAccess;
class Resource;

class VariantParser {
public:
    // Deepest nesting of values read: the top value is at depth 0, each element, key, value or
    // property value one level below its container. A value deeper than this fails with
    // ERR_PARSE_ERROR.
    static constexpr int MAX_DEPTH = MAX_RECURSION_DEPTH;

    // A source of 32-bit characters. The end is reported only after a read has gone past the last
    // character (get_char then returns 0), as files report it.
    struct Stream {
        // One pushed-back character, 0 when empty. The tokenizer leaves here the character that ended
        // a number, identifier or colour; every reader takes it before reading the source again.
        CharType saved = 0;

        virtual CharType get_char() = 0;  // the next character; 0 at the end
        virtual bool is_utf8() const = 0; // the characters are UTF-8 bytes still to be decoded
        virtual bool is_eof() const = 0;  // a read has gone past the end
        virtual ~Stream() {}
    };

    // A Stream over an open file, one byte per character (zero-extended); strings and simple tags are
    // decoded from UTF-8. The file is borrowed: the caller opens, keeps and closes it. A stream
    // without a file is at its end.
    struct StreamFile : public Stream {
        FileAccess *f = nullptr;

        CharType get_char() override;
        bool is_utf8() const override { return true; }
        bool is_eof() const override;

        StreamFile() {}
        explicit StreamFile(FileAccess *p_file) : f(p_file) {}
    };

    // A Stream over a String, whose characters are already decoded.
    struct StreamString : public Stream {
        String s;
        int pos = 0; // read position; length + 1 once the end has been read

        CharType get_char() override;
        bool is_utf8() const override { return false; }
        bool is_eof() const override { return pos > s.length(); }

        StreamString() {}
        explicit StreamString(const String &p_string) : s(p_string) {}
    };

    // The values are fixed: messages name them through tk_name.
    enum TokenType {
        TK_BRACE_OPEN,
        TK_BRACE_CLOSE,
        TK_BRACKET_OPEN,
        TK_BRACKET_CLOSE,
        TK_PAREN_OPEN,
        TK_PAREN_CLOSE,
        TK_IDENTIFIER,
        TK_STRING,
        TK_NUMBER,
        TK_COLOR,
        TK_COLON,
        TK_COMMA,
        TK_PERIOD,
        TK_EQUAL,
        TK_EOF,
        TK_ERROR,
        TK_MAX
    };

    // Display names of the token types ("'{'" ... "ERROR"), as messages print them.
    static const char *tk_name[TK_MAX];

    struct Token {
        TokenType type = TK_EOF;
        // A String for identifiers and strings, an int or a real for numbers, a Color for colour
        // literals. Other tokens leave it as it was.
        Variant value;
    };

    // A bracketed section header: [name key=value ...].
    struct Tag {
        String name;
        Map<String, Variant> fields; // ordered by key
    };

    // A reader of one resource reference, called just after the "(" of "Resource(", "ExtResource(" or
    // "SubResource("; it reads the rest of the construct through its ")" and fills r_res. Its error
    // is passed on unchanged.
    typedef Error (*ParseResourceFunc)(void *p_self, Stream *p_stream, Ref<Resource> &r_res, int &r_line,
                                       String &r_err_str);

    // The caller's readers of resource references; an unset one (or no ResourceParser at all) leaves
    // that reference to the default reading.
    struct ResourceParser {
        void *userdata = nullptr; // handed back to every reader
        ParseResourceFunc resource_func = nullptr;
        ParseResourceFunc ext_resource_func = nullptr;
        ParseResourceFunc sub_resource_func = nullptr;
    };

    // The next token. End of input is OK with TK_EOF; a bad character sequence is ERR_PARSE_ERROR with
    // TK_ERROR and one of "Unexpected character.", "Unterminated String" or "Malformed hex constant in
    // string". A caller that checks the token's type may drop the result: TK_ERROR matches no
    // token a caller expects.
    static Error get_token(Stream *p_stream, Token &r_token, int &line, String &r_err_str);

    // One value starting at p_token, the token the caller has just read; reads exactly the tokens of
    // that value. r_value is assigned only on success. p_res_parser may be null.
    // Object( Class, "name": value, ... ) makes a new object of that class by name and sets each
    // property by name: a reference-counted one is held by the value, a plain one belongs to the
    // caller. A class that cannot be created by name, or is the class of a published engine
    // singleton, fails with ERR_PARSE_ERROR before anything is made. Objects made for a value that
    // fails are freed. Resource references without a caller's reader fail with ERR_UNAVAILABLE for
    // now: there is no resource loader yet. The older InputEvent( KIND, ... ) form is read (never
    // written): NONE, KEY with a key name or code and modifier letters, MBUTTON, JBUTTON, JAXIS.
    static Error parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &line, String &r_err_str,
                             ResourceParser *p_res_parser = nullptr);

    // Reads a token and the tag it opens. ERR_FILE_EOF at the end of input. A simple tag takes the raw
    // text up to "]" as its name, stripped of surrounding whitespace; a full tag is a name (with "."
    // and ":" parts) and key=value fields. On failure the tag keeps what was read so far.
    static Error parse_tag(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag,
                           ResourceParser *p_res_parser = nullptr, bool p_simple_tag = false);
    // parse_tag with the opening token already read and passed in.
    static Error _parse_tag(Token &p_token, Stream *p_stream, int &line, String &r_err_str, Tag &r_tag,
                            ResourceParser *p_res_parser = nullptr, bool p_simple_tag = false);

    // The line reader of section-and-key files: the next tag (r_assign left empty) or the next
    // key = value assignment (r_assign holds the key: the characters before "=" without whitespace,
    // or a quoted string). Comments run from ";" to the end of the line. ERR_FILE_EOF at the end.
    static Error parse_tag_assign_eof(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, String &r_assign,
                                      Variant &r_value, ResourceParser *p_res_parser = nullptr,
                                      bool p_simple_tag = false);

    // One value from the stream: ERR_FILE_EOF (r_ret untouched) when it holds no token.
    static Error parse(Stream *p_stream, Variant &r_ret, String &r_err_str, int &r_err_line);

    // The parenthesised number list of a constructor: "(" [number {"," number}] ")", where a number
    // may also be inf, inf_neg or nan. Each is appended as a single-precision float; what was
    // appended stays on failure. The count is not checked.
    static Error parse_float_list(Stream *p_stream, Vector<float> &r_construct, int &line, String &r_err_str);

    // The same entry points under the names the settings, import and scene readers use.
    static Error parse_stream_value(Stream *p_stream, Variant &r_ret, String &r_err_str, int &line) {
        return parse(p_stream, r_ret, r_err_str, line);
    }
    static Error read_tag(Stream *p_stream, int &line, String &r_err_str, Tag &r_tag, ResourceParser *p_res_parser) {
        return parse_tag(p_stream, line, r_err_str, r_tag, p_res_parser, false);
    }
    // Plain form: simple tags, no resource references (settings and import files).
    static Error read_tag_or_assignment(StreamFile *p_stream, int &line, String &r_err_str, Tag &r_tag,
                                        String &r_assign, Variant &r_value) {
        return parse_tag_assign_eof(p_stream, line, r_err_str, r_tag, r_assign, r_value, nullptr, true);
    }
    // Full form: named tags with fields, resource references through p_res_parser (text resources).
    static Error read_tag_or_assignment(StreamFile *p_stream, int &line, String &r_err_str, Tag &r_tag,
                                        String &r_assign, Variant &r_value, ResourceParser *p_res_parser) {
        return parse_tag_assign_eof(p_stream, line, r_err_str, r_tag, r_assign, r_value, p_res_parser, false);
    }

private:
    struct ReadState; // what one top-level value read has made so far

    // One top-level value: on failure the plain objects it made are freed (nobody receives them).
    static Error _parse_top_value(Token &p_token, Variant &r_value, Stream *p_stream, int &line, String &r_err_str,
                                  ResourceParser *p_res_parser);
    static Error _parse_value(Token &p_token, Variant &r_value, Stream *p_stream, int &line, String &r_err_str,
                              ResourceParser *p_res_parser, int p_depth, ReadState &p_state);
    static Error _parse_tag_at(Token &p_token, Stream *p_stream, int &line, String &r_err_str, Tag &r_tag,
                               ResourceParser *p_res_parser, bool p_simple_tag);
    static Error _parse_array(Array &r_array, Stream *p_stream, int &line, String &r_err_str,
                              ResourceParser *p_res_parser, int p_depth, ReadState &p_state);
    static Error _parse_dictionary(Dictionary &r_dict, Stream *p_stream, int &line, String &r_err_str,
                                   ResourceParser *p_res_parser, int p_depth, ReadState &p_state);
    static Error _parse_object(Variant &r_value, Stream *p_stream, int &line, String &r_err_str,
                               ResourceParser *p_res_parser, int p_depth, ReadState &p_state);
    template <class T>
    static Error _parse_construct(Stream *p_stream, Vector<T> &r_construct, int &line, String &r_err_str);
};

class VariantWriter {
public:
    // Receives the text in fragments, in order; an error stops the writing and is returned by write.
    typedef Error (*StoreStringFunc)(void *p_ud, const String &p_string);
    // The text of a reference to a resource (empty when the hook has none for it).
    typedef String (*EncodeResourceFunc)(void *p_ud, const Ref<Resource> &p_resource);

    // Writes the value's text form through p_store_string_func. Fails only when a store fails, or
    // with a report and ERR_OUT_OF_MEMORY when values nest deeper than VariantParser::MAX_DEPTH (a
    // container that holds itself); the text stored until then stays.
    static Error write(const Variant &p_variant, StoreStringFunc p_store_string_func, void *p_store_string_ud,
                       EncodeResourceFunc p_encode_res_func = nullptr, void *p_encode_res_ud = nullptr);
    // Empties r_string, then writes the value into it.
    static Error write_to_string(const Variant &p_variant, String &r_string,
                                 EncodeResourceFunc p_encode_res_func = nullptr, void *p_encode_res_ud = nullptr);

    // The store hook of write_to_string: appends to the String p_ud points at.
    static Error append_to_string(void *p_ud, const String &p_string);

    // Text of one real: "0" for either zero, "nan", "inf", "inf_neg", else the fewest significant
    // digits that read back to the same double (for p_single, the same float), laid out as printf's
    // "%g" lays out that many digits but never fewer than six: "0.5", "100000", "1e+06", "3.14159265".
    static String real_to_text(double p_real, bool p_single = false);
};

#endif // VEXEL_VARIANT_PARSER_H
