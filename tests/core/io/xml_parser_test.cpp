/*
 * Runs an XML parser over small documents in memory and compares the nodes it stops at with a
 * short text form. Bytes go in through open_buffer(), read() or seek() moves to a node, and
 * describe() turns that node into a string, which read_all() joins for whole documents. Other
 * tests count the error reports left by wrong calls, load through a fake file class, or drive the
 * parser by method name as scripts do. The current node outlives a failed read and even a new
 * load, so the order of calls within a test matters.
 */
#include "core/io/xml_parser.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <vector>

#include "core/object/class_db.h"
#include "core/io/file_access.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The UTF-8 buffer is a temporary that lives until the end of the return expression, so its
// characters are copied in time. The copy follows C string rules and stops at the first zero byte.
std::string str(const String &p_string) {
    return p_string.utf8().get_data();
}

// Copies exactly the bytes of the text and adds no terminator, so the buffer's size alone marks
// the end of the data. A zero byte inside the text is passed on like any other.
Vector<uint8_t> bytes(const std::string &p_text) {
    Vector<uint8_t> buffer;
    EXPECT_EQ(buffer.resize((int)p_text.size()), OK);
    for (size_t i = 0; i < p_text.size(); i++) {
        buffer.write[(int)i] = (uint8_t)p_text[i];
    }
    return buffer;
}

// The current node in short: "E:name" (an element, "E:name/" when it closed itself), "/:name",
// "T:text", "C:comment", "D:cdata", "?:instruction".
std::string describe(XMLParser &p_parser) {
    // The getter must fit the node type: text answers through get_node_data() and the named kinds
    // through get_node_name(). The wrong one of the two would report an error.
    switch (p_parser.get_node_type()) {
    case XMLParser::NODE_ELEMENT:
        return "E:" + str(p_parser.get_node_name()) + (p_parser.is_empty() ? "/" : "");
    case XMLParser::NODE_ELEMENT_END:
        return "/:" + str(p_parser.get_node_name());
    case XMLParser::NODE_TEXT:
        return "T:" + str(p_parser.get_node_data());
    case XMLParser::NODE_COMMENT:
        return "C:" + str(p_parser.get_node_name());
    case XMLParser::NODE_CDATA:
        return "D:" + str(p_parser.get_node_name());
    case XMLParser::NODE_UNKNOWN:
        return "?:" + str(p_parser.get_node_name());
    default:
        return "none";
    }
}

// Every node of the document, joined by " | ". Each successful read must move forward, so more
// reads than bytes mean the parser is stuck.
std::string read_all(XMLParser &p_parser, const std::string &p_text) {
    std::string out;
    size_t reads = 0;
    while (p_parser.read() == OK) {
        // A document of 8 bytes can give at most 8 nodes if each read takes at least one byte.
        // Without this bound a stuck parser would hang the test run instead of failing it.
        if (++reads > p_text.size()) {
            ADD_FAILURE() << "no end after " << reads << " reads";
            break;
        }
        out += (out.empty() ? "" : " | ") + describe(p_parser);
    }
    EXPECT_EQ(p_parser.read(), ERR_FILE_EOF); // the end stays the end
    return out;
}

// Host files stood in for by texts in memory. A file may claim more bytes than it holds, to act out
// a read that comes up short.
class FakeFile : public FileAccess {
    std::string content;
    // The answer of get_len(), kept apart from content.size() so that the two can disagree.
    uint64_t claimed_length = 0;
    size_t position = 0;
    // Set by a read past the last held byte, not by the read that takes that byte. Seeking does
    // not clear it.
    bool eof = false;
    bool opened = false;

public:
    struct Entry {
        std::string content;
        uint64_t claimed_length;
    };
    // Shared by all instances, because create() takes no arguments and the path arrives only in
    // _open(). A test fills it before the parser opens anything.
    static std::map<std::string, Entry> files;
    static FileAccess *create() { return memnew(FakeFile); }

protected:
    uint32_t _get_unix_permissions(const String &) override { return 0; }
    Error _set_unix_permissions(const String &, uint32_t) override { return ERR_UNAVAILABLE; }
    uint64_t _get_modified_time(const String &) override { return 0; }
    // Takes a copy of the entry's text, so a later change to the map does not reach a file that is
    // already open. An unknown path leaves the members as they were.
    Error _open(const String &p_path, int) override {
        auto it = files.find(str(p_path));
        if (it == files.end()) {
            return ERR_FILE_NOT_FOUND;
        }
        content = it->second.content;
        claimed_length = it->second.claimed_length;
        opened = true;
        return OK;
    }

public:
    void close() override { opened = false; }
    bool is_open() const override { return opened; }
    void seek(uint64_t p_position) override { position = (size_t)p_position; }
    // A negative offset steps back from the end, and that end is the end of the bytes really held,
    // not of the claimed length.
    void seek_end(int64_t p_position) override { position = (size_t)(content.size() + p_position); }
    uint64_t get_position() const override { return position; }
    uint64_t get_len() const override { return claimed_length; }
    bool eof_reached() const override { return eof; }
    uint8_t get_8() override {
        // With 4 bytes held and 40 claimed, the first four reads give data; the fifth gives 0 and
        // raises eof, which get_error() turns into ERR_FILE_EOF. The 0 alone could not be told
        // from a real zero byte.
        if (position >= content.size()) {
            eof = true;
            return 0;
        }
        return (uint8_t)content[position++];
    }
    Error get_error() const override { return eof ? ERR_FILE_EOF : OK; }
    void flush() override {}
    void store_8(uint8_t) override {}
    bool file_exists(const String &p_name) override { return files.count(str(p_name)) > 0; }
};

std::map<std::string, FakeFile::Entry> FakeFile::files;

// Each test gets a fixture of its own, so no test sees another's document. Within a test the one
// parser is loaded again and again, which also checks that a new document fully replaces the last.
class XMLParserTest : public testing::Test {
protected:
    XMLParser parser;

    std::string parse(const std::string &p_text) {
        EXPECT_EQ(parser.open_buffer(bytes(p_text)), OK);
        return read_all(parser, p_text);
    }
};

} // namespace

TEST_F(XMLParserTest, NodesInDocumentOrder) {
    // The row with the entities expects one text node: named, decimal (65 is A) and hexadecimal
    // (42 is B) forms are resolved in place and do not split the text.
    const struct {
        const char *text;
        const char *nodes;
    } cases[] = {
        {"<a>b</a>", "E:a | T:b | /:a"},
        // Fewer than three whitespace bytes between tags are skipped; three or more are text.
        {"<a> </a>", "E:a | /:a"},
        {"<a>\r\n</a>", "E:a | /:a"},
        {"<a>   </a>", "E:a | T:    | /:a"},
        {"<br/><br />", "E:br/ | E:br/"},
        {"<a>x &amp; &lt;y&gt; &#65;&#x42;</a>", "E:a | T:x & <y> AB | /:a"},
        // Names, comments, CDATA and instructions stand as written: no unescaping, no trimming.
        {"<a&amp;></a >", "E:a&amp; | /:a "},
        {"<![CDATA[a<b]]><![CDATA[&lt;]]>", "D:a<b | D:&lt;"},
        {"<!-- c --><!---->", "C: c  | C:"},
        {"<!DOCTYPE r [<!ENTITY e \"v\"><!ELEMENT r ANY>]><r/>",
         "C:DOCTYPE r [<!ENTITY e \"v\"><!ELEMENT r ANY>] | E:r/"},
        {"<?xml version=\"1.0\"?><r/>", "?:?xml version=\"1.0\"? | E:r/"},
        {"<\xC3\xA9>\xC3\xBC</\xC3\xA9>", "E:\xC3\xA9 | T:\xC3\xBC | /:\xC3\xA9"},
        // A leading byte-order mark of a text node is dropped by the decoder.
        {"\xEF\xBB\xBFtext<a/>", "T:text | E:a/"},
        // The last byte alone is never parsed.
        {"<br/>x", "E:br/"},
        {"<br/>xy", "E:br/ | T:xy"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.text), c.nodes) << c.text;
    }
    // A zero byte ends the document.
    EXPECT_EQ(parse(std::string("<a/>\0<b/>", 9)), "E:a/");
}

// A common file ends in "\r\n" after its last tag: that is the end, not a second copy of the tag.
TEST_F(XMLParserTest, TrailingWhitespaceEndsTheDocument) {
    // The opening tag takes bytes 0 to 5, the newline is byte 6 and the closing tag starts at 7.
    ASSERT_EQ(parser.open_buffer(bytes("<root>\n</root>\r\n")), OK);
    ASSERT_EQ(parser.read(), OK);
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(describe(parser), "/:root");
    // A node's offset is where its read began, so the skipped newline counts: 6 and not 7.
    EXPECT_EQ(parser.get_node_offset(), 6u);
    // Two bytes are left, too few for a whitespace text node, so the read finds nothing.
    EXPECT_EQ(parser.read(), ERR_FILE_EOF);
    EXPECT_EQ(describe(parser), "/:root"); // untouched
    EXPECT_EQ(parser.get_node_offset(), 6u);
}

TEST_F(XMLParserTest, AttributesAndTheirLookups) {
    // A value ends at the same kind of quote that opened it, so the apostrophe inside the double
    // quotes is plain content.
    ASSERT_EQ(parser.open_buffer(bytes("<e x='1' y=\"&lt;\" X=\"a'b\">t</e>")), OK);
    // Loading alone selects no node, so there are no attributes before the first read.
    EXPECT_EQ(parser.get_attribute_count(), 0);
    EXPECT_FALSE(parser.has_attribute("x"));

    ASSERT_EQ(parser.read(), OK);
    ASSERT_EQ(parser.get_attribute_count(), 3);
    EXPECT_EQ(str(parser.get_attribute_name(0)), "x");
    EXPECT_EQ(str(parser.get_attribute_value(0)), "1");
    EXPECT_EQ(str(parser.get_attribute_name(1)), "y");
    // Attribute values are unescaped, while element names are kept as written.
    EXPECT_EQ(str(parser.get_attribute_value(1)), "<");
    EXPECT_EQ(str(parser.get_attribute_value(2)), "a'b");
    EXPECT_TRUE(parser.has_attribute("x"));
    EXPECT_TRUE(parser.has_attribute("X"));
    EXPECT_FALSE(parser.has_attribute("z"));
    // x and X are both present with different values; an answer of "1" here would mean that case
    // is ignored.
    EXPECT_EQ(str(parser.get_named_attribute_value("X")), "a'b");
    EXPECT_EQ(str(parser.get_named_attribute_value_safe("y")), "<");

    // A text node leaves the element's attributes in place; the closing tag clears them.
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(parser.get_node_type(), XMLParser::NODE_TEXT);
    EXPECT_EQ(parser.get_attribute_count(), 3);
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(parser.get_node_type(), XMLParser::NODE_ELEMENT_END);
    EXPECT_EQ(parser.get_attribute_count(), 0);
}

TEST_F(XMLParserTest, AttributeOddities) {
    // first_name and first_value describe attribute 0 and are not looked at when count is 0. In
    // the row with x y='2', x takes the quoted 2 that stands after y, so y never becomes an
    // attribute and the count is 1.
    const struct {
        const char *text;
        int count;
        const char *first_name;
        const char *first_value;
        bool empty;
    } cases[] = {
        {"<a x = '1'/>", 1, "x", "1", true},    // the value is the next quoted run
        {"<a x='1'y='2'>", 2, "x", "1", false}, // no space needed between attributes
        {"<a x y='2'>", 1, "x", "2", false},    // a name without "=" takes the next value
        {"<a x=1 y='2'>", 1, "x", "2", false},  // likewise an unquoted one
        {"<a x=1>", 0, "", "", false},          // no quote before the end: dropped
        {"<a x='1' / >", 1, "x", "1", true},    {"<a =\"v\">", 1, "", "v", false},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(parser.open_buffer(bytes(c.text)), OK);
        ASSERT_EQ(parser.read(), OK) << c.text;
        EXPECT_EQ(str(parser.get_node_name()), "a") << c.text;
        EXPECT_EQ(parser.is_empty(), c.empty) << c.text;
        // Must hold before index 0 is asked for, because an index outside the list is reported as
        // an error.
        ASSERT_EQ(parser.get_attribute_count(), c.count) << c.text;
        if (c.count > 0) {
            EXPECT_EQ(str(parser.get_attribute_name(0)), c.first_name) << c.text;
            EXPECT_EQ(str(parser.get_attribute_value(0)), c.first_value) << c.text;
        }
    }
}

TEST_F(XMLParserTest, WrongQueriesReportAndAnswerEmpty) {
    ASSERT_EQ(parser.open_buffer(bytes("<e a='1' b='2'>text<![CDATA[c]]>")), OK);
    ASSERT_EQ(parser.read(), OK);
    // Created after the setup, so that only the wrong queries below are counted.
    ReportCounter reports;
    EXPECT_EQ(str(parser.get_attribute_name(5)), "");
    // The index is signed and checked from below too: the report names -1 and not a huge unsigned
    // number.
    EXPECT_EQ(str(parser.get_attribute_value(-1)), "");
    EXPECT_EQ(str(parser.get_named_attribute_value("c")), "");
    EXPECT_EQ(str(parser.get_named_attribute_value_safe("c")), "");
    EXPECT_EQ(str(parser.get_node_data()), "");
    // Five queries but four reports: get_named_attribute_value_safe() answers a missing name
    // silently.
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Index p_idx = 5 is out of bounds (attributes.size() = 2).");
    EXPECT_EQ(reports.error(1), "Index p_idx = -1 is out of bounds (attributes.size() = 2).");
    EXPECT_EQ(reports.reports()[2].message, "Attribute not found: c.");
    EXPECT_EQ(reports.error(3), "Condition \"node_type != NODE_TEXT\" is true. Returned: \"\"");
    EXPECT_EQ(reports.reports()[3].file, "core/io/xml_parser.cpp");

    reports.clear();
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(str(parser.get_node_name()), "");
    EXPECT_EQ(str(parser.get_node_data()), "text");
    ASSERT_EQ(parser.read(), OK);
    // CDATA content is held as the node's name, so here get_node_data() is the wrong query, just
    // as get_node_name() was for the text node. These two wrong calls make the two reports.
    EXPECT_EQ(str(parser.get_node_name()), "c");
    EXPECT_EQ(str(parser.get_node_data()), "");
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"node_type == NODE_TEXT\" is true. Returned: \"\"");
    EXPECT_EQ(reports.error(1), "Condition \"node_type != NODE_TEXT\" is true. Returned: \"\"");
}

TEST_F(XMLParserTest, LoadingAndSeeking) {
    ReportCounter reports;
    EXPECT_EQ(parser.get_node_type(), XMLParser::NODE_NONE);
    // With nothing loaded, read() ends quietly as it does at the end of a document, while seek()
    // treats the same state as an error and reports it.
    EXPECT_EQ(parser.read(), ERR_FILE_EOF);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(parser.seek(0), ERR_FILE_EOF);
    EXPECT_EQ(parser.open_buffer(Vector<uint8_t>()), ERR_INVALID_DATA);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!data\" is true. Returned: ERR_FILE_EOF");
    EXPECT_EQ(reports.error(1), "Condition \"p_buffer.size() == 0\" is true. Returned: ERR_INVALID_DATA");

    reports.clear();
    // The first tag takes bytes 0 to 2, the blanks 3 and 4, the element b 5 to 8 and the closing
    // tag 9 to 12, so the length is 13.
    const std::string text = "<a>  <b/></a>";
    ASSERT_EQ(parser.open_buffer(bytes(text)), OK);
    ASSERT_EQ(parser.read(), OK);
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(describe(parser), "E:b/");
    EXPECT_EQ(parser.get_node_offset(), 3u); // where the skipped whitespace began
    // Valid positions run from 0 to 12; the length itself is already outside.
    EXPECT_EQ(parser.seek(text.size()), ERR_FILE_EOF);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_pos >= length\" is true. Returned: ERR_FILE_EOF");
    // seek() parses the node at its target, so that node is current without a read().
    EXPECT_EQ(parser.seek(0), OK);
    EXPECT_EQ(describe(parser), "E:a");
    EXPECT_EQ(parser.get_node_offset(), 0u);
    EXPECT_EQ(parser.seek(9), OK);
    EXPECT_EQ(describe(parser), "/:a");

    // A failed load changes nothing; a new one rewinds and keeps the node until the next read.
    EXPECT_EQ(parser.open_buffer(Vector<uint8_t>()), ERR_INVALID_DATA);
    // The old document still answers, so the refused buffer did not replace it. This also puts the
    // parser on the element a, the node that must outlive the next load.
    EXPECT_EQ(parser.seek(0), OK);
    ASSERT_EQ(parser.open_buffer(bytes("<z/>")), OK);
    EXPECT_EQ(describe(parser), "E:a");
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(describe(parser), "E:z/");
    EXPECT_EQ(parser.get_current_line(), 0);
}

TEST_F(XMLParserTest, SkipSectionStopsAtTheMatchingClose) {
    // From the first tag on, the depth goes 1, 2, 3 at the inner b, then 2, 1, 0. The element c
    // closes itself and adds nothing, as no closing tag will follow it. A stop at the first
    // closing b would mean that nesting is not counted.
    ASSERT_EQ(parser.open_buffer(bytes("<a><b><c/><b>t</b></b><!--x--></a><z/><e/>")), OK);
    ASSERT_EQ(parser.read(), OK);
    parser.skip_section();
    EXPECT_EQ(describe(parser), "/:a");
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(describe(parser), "E:z/");
    parser.skip_section(); // closed itself: nothing to skip
    EXPECT_EQ(describe(parser), "E:z/");
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(describe(parser), "E:e/");

    // Unclosed: stops at the end of the data.
    ASSERT_EQ(parser.open_buffer(bytes("<a><b>text")), OK);
    ASSERT_EQ(parser.read(), OK);
    parser.skip_section();
    // skip_section() returns nothing. A caller sees the missing close from the node left current,
    // which is not a closing tag.
    EXPECT_EQ(describe(parser), "T:text");
    EXPECT_EQ(parser.read(), ERR_FILE_EOF);
}

// Cut-off and malformed documents end cleanly at the end of the data: nothing is read past it
// (checked by the sanitizer builds) and every read moves forward.
TEST_F(XMLParserTest, MalformedInputRunsToTheEnd) {
    // A single last byte is not parsed, so "x<" gives only its text. In the row with two blanks
    // before a final "<", three bytes are left after the first tag, so parsing goes on: the blanks
    // are skipped and the "<" becomes an element with an empty name.
    const struct {
        const char *text;
        const char *nodes;
    } cases[] = {
        {"<![CDA", "D:"}, // ends inside the nine-byte opener
        {"<![CDATA[", "D:"},
        {"<![CDATA[abc", "D:abc"}, // no "]]>": the content runs to the end
        {"<![CDATA[ab]]", "D:ab]]"},
        {"<!--abc", "C:abc"},
        {"<!--ab--", "C:ab--"},
        {"<!-", "C:-"},
        {"<!DOCTYPE <<x>", "C:DOCTYPE <<x>"},
        {"<?pi", "?:?pi"},
        {"</ab", "/:ab"},
        {"<ab", "E:ab"},
        {"<a/", "E:a/"},
        {"<a x", "E:a"},
        {"<a x=", "E:a"},
        {"<a x='1", "E:a"},
        {"<a b>c='1'>", "E:a"},
        {"x<", "T:x"},
        {"xy<", "T:xy"},
        {"<a/>  <", "E:a/ | E:"},
        {"<<<<", "E:<<<"},
        {">>>>", "T:>>>>"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(parse(c.text), c.nodes) << c.text;
    }
    // describe() does not show attributes, so this cut-off text is looked at again: a value
    // without its closing quote runs to the end of the data and is kept.
    ASSERT_EQ(parser.open_buffer(bytes("<a x='1")), OK);
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(parser.get_attribute_count(), 1);
    EXPECT_EQ(str(parser.get_attribute_value(0)), "1");
}

// Nesting costs no stack: the balanced "<!" scan and skip_section count instead of recursing.
TEST_F(XMLParserTest, DeepNestingNeedsNoStack) {
    const int depth = 200000;
    // The inner brackets rise to 200000 and fall back to 0, and only then does the extra ">" close
    // the node. A stop at the first ">" would leave 200000 more of them to be read as text.
    std::string doctype = "<!" + std::string(depth, '<') + std::string(depth, '>') + "><r/>";
    EXPECT_EQ(parse(doctype), "C:" + std::string(depth, '<') + std::string(depth, '>') + " | E:r/");

    // All levels share one name, so only a count of the open tags can find the right close.
    std::string nested;
    for (int i = 0; i < depth; i++) {
        nested += "<n>";
    }
    for (int i = 0; i < depth; i++) {
        nested += "</n>";
    }
    nested += "<end/>";
    ASSERT_EQ(parser.open_buffer(bytes(nested)), OK);
    ASSERT_EQ(parser.read(), OK);
    parser.skip_section();
    EXPECT_EQ(describe(parser), "/:n");
    // Every closing tag here is described as "/:n". That the element end comes next proves that
    // the stop was at the outermost one.
    ASSERT_EQ(parser.read(), OK);
    EXPECT_EQ(describe(parser), "E:end/");
}

TEST_F(XMLParserTest, OpenReadsTheWholeFile) {
    // The create function is set on the class and not on one parser, so the one found here is kept
    // and set again in the last line.
    FileAccess::CreateFunc saved = FileAccess::get_create_func(FileAccess::ACCESS_FILESYSTEM);
    FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, FakeFile::create);
    // The numbers are the claimed lengths. 14 is the true size of doc.xml, while short.xml holds 4
    // bytes and claims 40, so it passes the open and length checks and fails only while being
    // read.
    FakeFile::files = {
        {"doc.xml", {"<a x='1'>t</a>", 14}},
        {"empty.xml", {"", 0}},
        {"short.xml", {"<b/>", 40}},
    };

    ASSERT_EQ(parser.open("doc.xml"), OK);
    EXPECT_EQ(read_all(parser, "<a x='1'>t</a>"), "E:a | T:t | /:a");
    // Leaves the parser on the opening tag, so after the three failed loads the next read must
    // still give "t" from this document.
    EXPECT_EQ(parser.seek(0), OK);

    // Each failure reports and leaves the loaded document in place.
    ReportCounter reports;
    EXPECT_EQ(parser.open("missing.xml"), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(parser.open("empty.xml"), ERR_FILE_CORRUPT);
    EXPECT_EQ(parser.open("short.xml"), ERR_FILE_CANT_READ);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].message, "Cannot open file 'missing.xml'.");
    EXPECT_EQ(reports.error(1), "Condition \"length < 1\" is true. Returned: ERR_FILE_CORRUPT");
    EXPECT_EQ(reports.reports()[2].message, "Cannot read file 'short.xml'.");
    EXPECT_EQ(parser.read(), OK);
    EXPECT_EQ(describe(parser), "T:t");

    FileAccess::set_create_func(FileAccess::ACCESS_FILESYSTEM, saved);
}

namespace {

// Calls a method by name with Variant arguments, as scripts do. The pointers refer to elements of
// p_args, which outlives the call. A call that could not be made shows in error and fails the test
// under the method's name.
Variant call(Object *p_object, const char *p_method, const std::vector<Variant> &p_args = {}) {
    std::vector<const Variant *> pointers;
    for (const Variant &arg : p_args) {
        pointers.push_back(&arg);
    }
    Variant::CallError error;
    const Variant result = p_object->call(p_method, pointers.data(), (int)pointers.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return result;
}

// The script-side counterpart of bytes(). The cast turns a negative char, where char is signed,
// into its byte value from 128 to 255.
PoolByteArray pool_bytes(const std::string &p_text) {
    PoolByteArray out;
    for (char c : p_text) {
        out.push_back((uint8_t)c);
    }
    return out;
}

} // namespace

TEST_F(XMLParserTest, ScriptsSeeTheNodeTypesAndEveryMethod) {
    EXPECT_EQ(ClassDB::get_parent_class("XMLParser"), StringName("Reference"));
    EXPECT_TRUE(ClassDB::can_instance("XMLParser"));
    EXPECT_TRUE(ClassDB::has_enum("XMLParser", "NodeType"));
    const struct {
        const char *name;
        int value;
    } constants[] = {{"NODE_NONE", 0},    {"NODE_ELEMENT", 1}, {"NODE_ELEMENT_END", 2}, {"NODE_TEXT", 3},
                     {"NODE_COMMENT", 4}, {"NODE_CDATA", 5},   {"NODE_UNKNOWN", 6}};
    for (const auto &c : constants) {
        // NODE_NONE has the value 0, which could be mistaken for the answer to a failed lookup, so
        // the flag must confirm that the name is registered.
        bool found = false;
        EXPECT_EQ(ClassDB::get_integer_constant("XMLParser", c.name, &found), c.value) << c.name;
        EXPECT_TRUE(found) << c.name;
    }

    // Bound in this order (method ids rise with each binding), the order the class publishes them in.
    const std::vector<std::string> expected = {"read",
                                               "get_node_type",
                                               "get_node_name",
                                               "get_node_data",
                                               "get_node_offset",
                                               "get_attribute_count",
                                               "get_attribute_name",
                                               "get_attribute_value",
                                               "has_attribute",
                                               "get_named_attribute_value",
                                               "get_named_attribute_value_safe",
                                               "is_empty",
                                               "get_current_line",
                                               "skip_section",
                                               "seek",
                                               "open",
                                               "open_buffer"};
    // Starts below zero so that the first method may have the id 0. Ids only have to rise; gaps
    // between them are accepted.
    int previous_id = -1;
    for (const std::string &name : expected) {
        MethodBind *bind = ClassDB::get_method("XMLParser", StringName(name.c_str()));
        ASSERT_NE(bind, nullptr) << name;
        EXPECT_GT(bind->get_method_id(), previous_id) << name;
        previous_id = bind->get_method_id();
    }
    List<MethodInfo> methods;
    // The last argument leaves out inherited methods. As each expected name was found above, an
    // equal count means that nothing else is bound.
    ClassDB::get_method_list("XMLParser", &methods, true);
    EXPECT_EQ(methods.size(), (int)expected.size());
}

TEST_F(XMLParserTest, CallsByNameWalkTheDocument) {
    Object *object = ClassDB::instance("XMLParser");
    ASSERT_NE(object, nullptr);
    // The reference keeps the new object alive for the calls through the raw pointer and releases
    // it when the test ends.
    Ref<XMLParser> held(Object::cast_to<XMLParser>(object));
    ASSERT_TRUE(held.is_valid());

    // A script passes its byte array; the node type comes back as a plain int.
    EXPECT_EQ((int)call(object, "open_buffer", {Variant(pool_bytes("<a x='1' y=\"&lt;\">b</a><br/>"))}), (int)OK);
    EXPECT_EQ((int)call(object, "read"), (int)OK);
    Variant type = call(object, "get_node_type");
    EXPECT_EQ(type.get_type(), Variant::INT);
    EXPECT_EQ((int)type, (int)XMLParser::NODE_ELEMENT);
    EXPECT_EQ(str(call(object, "get_node_name")), "a");
    EXPECT_EQ((int)call(object, "get_attribute_count"), 2);
    EXPECT_EQ(str(call(object, "get_attribute_name", {Variant(1)})), "y");
    EXPECT_EQ(str(call(object, "get_attribute_value", {Variant(1)})), "<");
    EXPECT_TRUE((bool)call(object, "has_attribute", {Variant("x")}));
    EXPECT_EQ(str(call(object, "get_named_attribute_value", {Variant("x")})), "1");
    EXPECT_EQ(str(call(object, "get_named_attribute_value_safe", {Variant("z")})), "");
    EXPECT_FALSE((bool)call(object, "is_empty"));

    EXPECT_EQ((int)call(object, "read"), (int)OK);
    EXPECT_EQ((int)call(object, "get_node_type"), (int)XMLParser::NODE_TEXT);
    EXPECT_EQ(str(call(object, "get_node_data")), "b");
    // The opening tag takes bytes 0 to 17, so "b" is at 18, its closing tag starts at 19 and br at
    // 23, the target of the seek below.
    EXPECT_EQ((int)call(object, "get_node_offset"), 18);

    EXPECT_EQ((int)call(object, "seek", {Variant(23)}), (int)OK);
    EXPECT_EQ((int)call(object, "get_node_type"), (int)XMLParser::NODE_ELEMENT);
    EXPECT_EQ(str(call(object, "get_node_name")), "br");
    EXPECT_TRUE((bool)call(object, "is_empty"));
    // A method without a return value gives NIL. On an element that closed itself it also moves
    // nothing, so the read below finds the end.
    EXPECT_TRUE(call(object, "skip_section").get_type() == Variant::NIL);
    EXPECT_EQ((int)call(object, "get_current_line"), 0);
    EXPECT_EQ((int)call(object, "read"), (int)ERR_FILE_EOF);

    // The arguments below are wrong on purpose, yet the calls themselves still succeed, as call()
    // expects: the failure shows in the returned value and in the report.
    ReportCounter reports;
    EXPECT_EQ((int)call(object, "seek", {Variant(1000)}), (int)ERR_FILE_EOF);
    EXPECT_EQ(str(call(object, "get_named_attribute_value", {Variant("q")})), "");
    EXPECT_EQ((int)call(object, "open_buffer", {Variant(PoolByteArray())}), (int)ERR_INVALID_DATA);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"p_pos >= length\" is true. Returned: ERR_FILE_EOF");
    EXPECT_EQ(reports.reports()[1].message, "Attribute not found: q.");
}
