#include "core/io/xml_parser.h"

#include <climits>
#include <cstring>

#include "core/object/class_db.h"
#include "core/error/error_macros.h"
#include "core/io/file_access.h"
#include "core/os/memory.h"

// Every loop below stops at a zero byte, and no step moves P past one: the block always ends in a
// zero byte, so nothing here can leave it.

static _FORCE_INLINE_ bool _is_white_space(char p_c) {
    return p_c == ' ' || p_c == '\t' || p_c == '\n' || p_c == '\r';
}

// UTF-8 bytes [p_start, p_end) as a String; a malformed sequence gives the empty String.
static String _decode(const char *p_start, const char *p_end) {
    const ptrdiff_t len = p_end - p_start;
    ERR_FAIL_COND_V(len > INT_MAX, String());
    String str;
    str.parse_utf8(p_start, (int)len);
    return str;
}

// Moves p over bytes until p_stop or the end; returns where it stopped.
static _FORCE_INLINE_ char *_skip_to(char *p, char p_stop) {
    while (*p && *p != p_stop) {
        p++;
    }
    return p;
}

// The bytes before the next "<" are text, unless they are fewer than three and all whitespace.
// True when a text node was made.
bool XMLParser::_set_text(const char *p_start, const char *p_end) {
    if (p_end - p_start < 3) {
        bool all_white = true;
        for (const char *p = p_start; p != p_end; p++) {
            if (!_is_white_space(*p)) {
                all_white = false;
                break;
            }
        }
        if (all_white) {
            return false;
        }
    }
    node_name = _decode(p_start, p_end).xml_unescape();
    node_type = NODE_TEXT;
    return true;
}

// P at the "/" after "<".
void XMLParser::_parse_closing_xml_element() {
    node_type = NODE_ELEMENT_END;
    node_empty = false;
    attributes.clear();

    ++P;
    const char *name_begin = P;
    P = _skip_to(P, '>');
    node_name = _decode(name_begin, P);
    if (*P) {
        ++P; // past the '>'
    }
}

// P at the "?" after "<"; the name keeps the "?" and any closing "?".
void XMLParser::_ignore_definition() {
    node_type = NODE_UNKNOWN;

    const char *start = P;
    P = _skip_to(P, '>');
    node_name = _decode(start, P);
    if (*P) {
        ++P;
    }
}

// P at the "!" after "<", followed by "[". The six bytes after "<![" are taken for "CDATA[" without
// comparing them.
void XMLParser::_parse_cdata() {
    node_type = NODE_CDATA;

    P++;                          // the '!'
    for (int i = 0; i < 7; i++) { // the '[' and the six after it
        if (!*P) {
            node_name = String();
            return;
        }
        P++;
    }

    const char *start = P;
    while (*P && !(P[0] == ']' && P[1] == ']' && P[2] == '>')) {
        P++;
    }
    // Unterminated: the content runs to the end of the data, where the parser then stands.
    node_name = _decode(start, P);
    if (*P) {
        P += 3; // "]]>", all three checked above
    }
}

// P at the "!" after "<", not followed by "[".
void XMLParser::_parse_comment() {
    node_type = NODE_COMMENT;

    P++; // the '!'
    if (P[0] == '-' && P[1] == '-') {
        P += 2;
        const char *start = P;
        while (*P && !(P[0] == '-' && P[1] == '-' && P[2] == '>')) {
            P++;
        }
        node_name = _decode(start, P);
        if (*P) {
            P += 3; // "-->"
        }
        return;
    }

    // Any other "<!" construct, such as a doctype with an internal subset: up to the ">" that
    // balances it. A counter, not recursion, so nesting depth costs nothing.
    const char *start = P;
    uint64_t depth = 1;
    while (*P) {
        if (*P == '<') {
            depth++;
        } else if (*P == '>' && --depth == 0) {
            break;
        }
        P++;
    }
    node_name = _decode(start, P);
    if (*P) {
        P++; // the balancing '>'
    }
}

// P at the byte after "<".
void XMLParser::_parse_opening_xml_element() {
    node_type = NODE_ELEMENT;
    node_empty = false;
    attributes.clear();

    const char *name_begin = P;
    while (*P && *P != '>' && !_is_white_space(*P)) {
        P++;
    }
    const char *name_end = P;

    while (*P && *P != '>') {
        if (_is_white_space(*P)) {
            P++;
            continue;
        }
        if (*P == '/') {
            node_empty = true;
            P++;
            break;
        }

        const char *attribute_name_begin = P;
        while (*P && !_is_white_space(*P) && *P != '=') {
            P++;
        }
        if (!*P) {
            break;
        }
        const char *attribute_name_end = P;
        P++; // past the '=' or whitespace

        while (*P && *P != '"' && *P != '\'') {
            P++;
        }
        if (!*P) {
            break; // no quoted value: this attribute is dropped and the list ends
        }
        const char quote = *P;
        P++;
        const char *value_begin = P;
        P = _skip_to(P, quote);
        const char *value_end = P;
        if (*P) {
            P++; // the closing quote
        }

        Attribute attribute;
        attribute.name = _decode(attribute_name_begin, attribute_name_end);
        attribute.value = _decode(value_begin, value_end).xml_unescape();
        attributes.push_back(attribute);
    }

    // "<br/>": the "/" was taken into the name.
    if (name_end > name_begin && name_end[-1] == '/') {
        name_end--;
        node_empty = true;
    }

    node_name = _decode(name_begin, name_end);
    if (*P) {
        P++; // the '>'
    }
}

// Parses the node at P. False when only whitespace was left before the end: then no node was
// found and the node fields are untouched.
bool XMLParser::_parse_current_node() {
    const uint64_t offset = P - data;

    if (*P != '<') {
        const char *start = P;
        P = _skip_to(P, '<');
        if (_set_text(start, P)) {
            node_offset = offset;
            return true;
        }
    }
    if (!*P) {
        return false;
    }

    node_offset = offset;
    ++P; // the '<'
    switch (*P) {
    case '/':
        _parse_closing_xml_element();
        break;
    case '?':
        _ignore_definition();
        break;
    case '!':
        if (P[1] == '[') {
            _parse_cdata();
        } else {
            _parse_comment();
        }
        break;
    default:
        _parse_opening_xml_element();
        break;
    }
    return true;
}

void XMLParser::_take_data(char *p_data, uint64_t p_length) {
    if (data) {
        memdelete_arr(data);
    }
    data = p_data;
    length = p_length;
    data[length] = 0;
    P = data;
}

Error XMLParser::open(const String &p_path) {
    Error err;
    FileAccessRef file(FileAccess::open(p_path, FileAccess::READ, &err));
    ERR_FAIL_COND_V_MSG(err != OK, err, "Cannot open file '" + p_path + "'.");
    ERR_FAIL_COND_V_MSG(!file, ERR_FILE_CANT_OPEN, "Cannot open file '" + p_path + "'.");

    // Named like the field so the report reads as it always has; the field changes only on success.
    const uint64_t length = file->get_len();
    ERR_FAIL_COND_V(length < 1, ERR_FILE_CORRUPT);

    char *block = memnew_arr(char, length + 1);
    ERR_FAIL_NULL_V(block, ERR_OUT_OF_MEMORY);
    // A short read would leave bytes of the block unset: refuse it and keep the old document.
    const uint64_t got = file->get_buffer((uint8_t *)block, length);
    if (got != length) {
        memdelete_arr(block);
        ERR_FAIL_V_MSG(ERR_FILE_CANT_READ, "Cannot read file '" + p_path + "'.");
    }
    _take_data(block, length);
    return OK;
}

Error XMLParser::open_buffer(const Vector<uint8_t> &p_buffer) {
    ERR_FAIL_COND_V(p_buffer.size() == 0, ERR_INVALID_DATA);

    const uint64_t size = (uint64_t)p_buffer.size();
    // Allocated before the old block goes, so a failure leaves the parser as it was.
    char *block = memnew_arr(char, size + 1);
    ERR_FAIL_NULL_V(block, ERR_OUT_OF_MEMORY);
    memcpy(block, p_buffer.ptr(), size);
    _take_data(block, size);
    return OK;
}

Error XMLParser::read() {
    if (!data || (uint64_t)(P - data) >= length - 1 || !*P) {
        return ERR_FILE_EOF;
    }
    return _parse_current_node() ? OK : ERR_FILE_EOF;
}

Error XMLParser::seek(uint64_t p_pos) {
    ERR_FAIL_COND_V(!data, ERR_FILE_EOF);
    ERR_FAIL_COND_V(p_pos >= length, ERR_FILE_EOF);
    P = data + p_pos;
    return read();
}

void XMLParser::skip_section() {
    if (node_empty) {
        return;
    }
    uint64_t depth = 1;
    while (read() == OK) {
        if (node_type == NODE_ELEMENT && !node_empty) {
            depth++;
        } else if (node_type == NODE_ELEMENT_END) {
            if (depth == 1) {
                return;
            }
            depth--;
        }
    }
}

String XMLParser::get_node_name() const {
    ERR_FAIL_COND_V(node_type == NODE_TEXT, "");
    return node_name;
}

String XMLParser::get_node_data() const {
    ERR_FAIL_COND_V(node_type != NODE_TEXT, "");
    return node_name;
}

String XMLParser::get_attribute_name(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, attributes.size(), "");
    return attributes[p_idx].name;
}

String XMLParser::get_attribute_value(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, attributes.size(), "");
    return attributes[p_idx].value;
}

bool XMLParser::has_attribute(const String &p_name) const {
    for (int i = 0; i < attributes.size(); i++) {
        if (attributes[i].name == p_name) {
            return true;
        }
    }
    return false;
}

String XMLParser::get_named_attribute_value(const String &p_name) const {
    int idx = -1;
    for (int i = 0; i < attributes.size(); i++) {
        if (attributes[i].name == p_name) {
            idx = i;
            break;
        }
    }
    ERR_FAIL_COND_V_MSG(idx < 0, "", "Attribute not found: " + p_name + ".");
    return attributes[idx].value;
}

String XMLParser::get_named_attribute_value_safe(const String &p_name) const {
    for (int i = 0; i < attributes.size(); i++) {
        if (attributes[i].name == p_name) {
            return attributes[i].value;
        }
    }
    return "";
}

void XMLParser::_bind_methods() {
    ClassDB::bind_method("read", &XMLParser::read);
    ClassDB::bind_method("get_node_type", &XMLParser::get_node_type);
    ClassDB::bind_method("get_node_name", &XMLParser::get_node_name);
    ClassDB::bind_method("get_node_data", &XMLParser::get_node_data);
    ClassDB::bind_method("get_node_offset", &XMLParser::get_node_offset);
    ClassDB::bind_method("get_attribute_count", &XMLParser::get_attribute_count);
    ClassDB::bind_method("get_attribute_name", &XMLParser::get_attribute_name);
    ClassDB::bind_method("get_attribute_value", &XMLParser::get_attribute_value);
    ClassDB::bind_method("has_attribute", &XMLParser::has_attribute);
    ClassDB::bind_method("get_named_attribute_value", &XMLParser::get_named_attribute_value);
    ClassDB::bind_method("get_named_attribute_value_safe", &XMLParser::get_named_attribute_value_safe);
    ClassDB::bind_method("is_empty", &XMLParser::is_empty);
    ClassDB::bind_method("get_current_line", &XMLParser::get_current_line);
    ClassDB::bind_method("skip_section", &XMLParser::skip_section);
    ClassDB::bind_method("seek", &XMLParser::seek);
    ClassDB::bind_method("open", &XMLParser::open);
    ClassDB::bind_method("open_buffer", &XMLParser::open_buffer);

    ClassDB::bind_integer_constant(get_class_static(), "NodeType", "NODE_NONE", NODE_NONE);
    ClassDB::bind_integer_constant(get_class_static(), "NodeType", "NODE_ELEMENT", NODE_ELEMENT);
    ClassDB::bind_integer_constant(get_class_static(), "NodeType", "NODE_ELEMENT_END", NODE_ELEMENT_END);
    ClassDB::bind_integer_constant(get_class_static(), "NodeType", "NODE_TEXT", NODE_TEXT);
    ClassDB::bind_integer_constant(get_class_static(), "NodeType", "NODE_COMMENT", NODE_COMMENT);
    ClassDB::bind_integer_constant(get_class_static(), "NodeType", "NODE_CDATA", NODE_CDATA);
    ClassDB::bind_integer_constant(get_class_static(), "NodeType", "NODE_UNKNOWN", NODE_UNKNOWN);
}

XMLParser::~XMLParser() {
    if (data) {
        memdelete_arr(data);
    }
}
