#ifndef VEXEL_XML_PARSER_H
#define VEXEL_XML_PARSER_H

// XMLParser: a lenient pull parser over an XML document held in memory. Each read() moves to the
// next node; the getters then describe that node. It never rejects a document: nodes are told apart
// by their first bytes, unterminated constructs run to the end of the data and stray bytes become
// text. It does not validate, resolve namespaces or read a DTD. The text is taken as UTF-8.
//
// Every scan stops at the zero byte kept after the document (or at an earlier zero byte, which
// ends the document as well), so no input makes the parser read past its block or stall: each
// read() that returns OK has moved forward by at least one byte.
//
// One parser belongs to one thread. Scripts create it by name.

#include "core/error/error_list.h"
#include "core/object/reference.h"
#include "core/typedefs.h"
#include "core/string/ustring.h"
#include "core/templates/vector.h"

class XMLParser : public Reference {
    VXCLASS(XMLParser, Reference);

public:
    // Script-visible values: never renumber.
    enum NodeType : int {
        NODE_NONE = 0,
        NODE_ELEMENT = 1,     // an opening or self-closing tag
        NODE_ELEMENT_END = 2, // a closing tag
        NODE_TEXT = 3,
        NODE_COMMENT = 4, // also any "<!" construct that is not CDATA, such as a doctype
        NODE_CDATA = 5,
        NODE_UNKNOWN = 6, // a processing instruction, "<?" ... ">"
    };

private:
    struct Attribute {
        String name;
        String value;
    };

    char *data = nullptr;    // the document, length bytes and a zero byte; owned (memnew_arr); null until loaded
    char *P = nullptr;       // where the next read starts; inside data when data is set
    uint64_t length = 0;     // document size in bytes, without the zero byte
    String node_name;        // element or closing-tag name, or the content of any other node
    bool node_empty = false; // the current element closed itself ("/" before its ">")
    NodeType node_type = NODE_NONE;
    uint64_t node_offset = 0; // byte offset in data where the parse of the current node began
    // The last element's attributes in document order. Only an element or a closing tag resets them
    // (and node_empty): a text, comment, CDATA or processing-instruction node leaves them as they are.
    Vector<Attribute> attributes;

    bool _parse_current_node();
    void _parse_closing_xml_element();
    void _parse_opening_xml_element();
    void _parse_comment();
    void _parse_cdata();
    void _ignore_definition();
    bool _set_text(const char *p_start, const char *p_end);
    void _take_data(char *p_data, uint64_t p_length);

protected:
    static void _bind_methods();

public:
    // Loads the whole file (through FileAccess) and rewinds; the node fields keep their values until
    // the next read. Fails, leaving the parser as it was, with the open error ("Cannot open file"),
    // ERR_FILE_CORRUPT for an empty file, or ERR_FILE_CANT_READ when fewer bytes arrive than the
    // file's length.
    Error open(const String &p_path);
    // Loads a copy of the bytes and rewinds; the node fields keep their values until the next read.
    // An empty buffer fails with ERR_INVALID_DATA and leaves the parser as it was.
    Error open_buffer(const Vector<uint8_t> &p_buffer);

    // Parses the next node. ERR_FILE_EOF without parsing when nothing is loaded, when fewer than two
    // bytes are left (the last byte alone is never parsed), when a zero byte is reached, or when only
    // whitespace is left before the end (the node fields then keep describing the last node).
    Error read();
    // Moves to byte p_pos and reads the node there. ERR_FILE_EOF with a report when nothing is loaded
    // or p_pos is not inside the document.
    Error seek(uint64_t p_pos);
    // Reads up to and including the closing tag that matches the current element (nothing when it
    // closed itself); stops quietly at the end of the data.
    void skip_section();

    NodeType get_node_type() { return node_type; }
    // The element or closing-tag name, or the content of a comment, CDATA or processing instruction.
    // A text node has none: "" with a report.
    String get_node_name() const;
    // The text of a text node (UTF-8 decoded, entities replaced); "" with a report for any other.
    String get_node_data() const;
    uint64_t get_node_offset() const { return node_offset; }
    int get_attribute_count() const { return attributes.size(); }
    // "" with an index report when p_idx is not an attribute of the current element.
    String get_attribute_name(int p_idx) const;
    String get_attribute_value(int p_idx) const;
    // Exact, case-sensitive match on the name.
    bool has_attribute(const String &p_name) const;
    // The value of the first attribute of that name; "" with a report when there is none.
    String get_named_attribute_value(const String &p_name) const;
    // As above, without the report.
    String get_named_attribute_value_safe(const String &p_name) const;
    bool is_empty() const { return node_empty; }
    // Lines are not tracked.
    int get_current_line() const { return 0; }

    XMLParser() {}
    ~XMLParser() override;
};

VARIANT_ENUM_CAST(XMLParser::NodeType)

#endif // VEXEL_XML_PARSER_H
