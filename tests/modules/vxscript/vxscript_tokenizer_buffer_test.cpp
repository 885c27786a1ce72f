/*
 * Checks the byte form of a token stream, written by VXScriptTokenizerBuffer::parse_code_string
 * and loaded by set_code_buffer. Some tests compare the written bytes with bytes laid out by hand;
 * another replays one source through the text and buffer tokenizers and expects equal streams; the
 * rest load short, damaged or hand-built buffers. The bytes are edited as a std::vector and turned
 * into the engine's Vector just before loading. A buffer has to load before its tokens can be
 * read, and a ReportCounter is created ahead of the calls whose reports a test counts.
 */
#include "modules/vxscript/vxscript_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_utils/report_counter.h"

namespace {

typedef VXScriptTokenizer VT;

// Adds no state or setup, so each test builds its own tokenizers.
class VXScriptTokenizerBufferTest : public testing::Test {
};

// A std::vector can be compared, sliced by iterators and grown in the middle, which the tests
// below rely on. An empty buffer gives an empty vector.
std::vector<uint8_t> bytes_of(const Vector<uint8_t> &p_buffer) {
    return std::vector<uint8_t>(p_buffer.ptr(), p_buffer.ptr() + p_buffer.size());
}

Vector<uint8_t> vector_of(const std::vector<uint8_t> &p_bytes) {
    Vector<uint8_t> v;
    for (uint8_t b : p_bytes) {
        v.push_back(b);
    }
    return v;
}

// Writes little-endian, so 14 becomes 14, 0, 0, 0. It overwrites in place and never grows r_bytes,
// so p_at + 4 must not exceed the size.
void put_u32(std::vector<uint8_t> &r_bytes, size_t p_at, uint32_t p_value) {
    for (int i = 0; i < 4; i++) {
        r_bytes[p_at + i] = (p_value >> (8 * i)) & 0xff;
    }
}

// One token as both tokenizers see it, columns aside (the buffer keeps none).
struct Seen {
    VT::TokenCode code;
    int line;
    // The token's payload as text, empty for the kinds that replay does not look into.
    std::string value;

    bool operator==(const Seen &p_other) const {
        return code == p_other.code && line == p_other.line && value == p_other.value;
    }
};

// Collects the tokens up to and including TK_EOF. The guard ends the loop for a stream that never
// gets there, such as a text that stops at an error token. With p_text false, each column must
// also read 0.
std::vector<Seen> replay(VXScriptTokenizer &p_tokenizer, bool p_text) {
    std::vector<Seen> out;
    for (int guard = 0; guard < 100000; guard++) {
        Seen s{p_tokenizer.get_token(), p_tokenizer.get_token_line(), ""};
        switch (s.code) {
            case VT::TK_IDENTIFIER:
                s.value = String(p_tokenizer.get_token_identifier()).utf8().get_data();
                break;
            case VT::TK_CONSTANT: {
                const Variant &v = p_tokenizer.get_token_constant();
                // The type name goes in front so that an integer and a real constant stay
                // different even if they print alike.
                s.value = (Variant::get_type_name(v.get_type()) + ":" + String(v)).utf8().get_data();
            } break;
            case VT::TK_BUILT_IN_TYPE:
                s.value = std::to_string(p_tokenizer.get_token_type());
                break;
            case VT::TK_BUILT_IN_FUNC:
                s.value = std::to_string(p_tokenizer.get_token_built_in_func());
                break;
            case VT::TK_NEWLINE:
                // Only the indentation width is compared. The tab count is left out because the
                // buffer reads back 0 for it where the text tokenizer counts the tabs.
                s.value = std::to_string(p_tokenizer.get_token_line_indent());
                break;
            default:
                break;
        }
        if (!p_text) {
            EXPECT_EQ(p_tokenizer.get_token_column(), 0);
        }
        out.push_back(s);
        // Has to come before advance(), since stepping past the last token of a buffer is reported
        // as an error.
        if (s.code == VT::TK_EOF) {
            break;
        }
        p_tokenizer.advance();
    }
    return out;
}

} // namespace

TEST_F(VXScriptTokenizerBufferTest, EmptySourceGivesTheExactBytes) {
    // Even an empty source has one token and one line entry, so the smallest written buffer is 24
    // header bytes + 8 + 1 = 33 bytes.
    std::vector<uint8_t> expected = {
        'V', 'X', 'S', 'C', 13, 0, 0, 0, // magic, version
        0, 0, 0, 0, 0, 0, 0, 0,          // identifiers, constants
        1, 0, 0, 0, 1, 0, 0, 0,          // line entries, tokens
        0, 0, 0, 0, 1, 0, 0, 0,          // (token 0, line 1)
        96,                              // TK_EOF
    };
    EXPECT_EQ(bytes_of(VXScriptTokenizerBuffer::parse_code_string("")), expected);
}

TEST_F(VXScriptTokenizerBufferTest, TokensIdentifiersConstantsAndLinesInTheirSections) {
    std::vector<uint8_t> pass = bytes_of(VXScriptTokenizerBuffer::parse_code_string("pass\n"));
    std::vector<uint8_t> expected_pass = {
        'V', 'X', 'S', 'C', 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
        0, 0, 0, 0, 1, 0, 0, 0, // (0, line 1)
        1, 0, 0, 0, 2, 0, 0, 0, // (1, line 2): a newline carries the next line's number
        VT::TK_PASS, VT::TK_NEWLINE, VT::TK_EOF,
    };
    EXPECT_EQ(pass, expected_pass);

    // Two identifiers of 3 and 4 bytes, one constant used twice, a newline before a tab.
    std::vector<uint8_t> b = bytes_of(VXScriptTokenizerBuffer::parse_code_string("abc abcd 7 7\n\tx"));
    // Identifier bytes are stored XORed with this value, padding included, so a zero byte shows up
    // as the value itself.
    const uint8_t S = VXScriptTokenizerBuffer::IDENTIFIER_SCRAMBLE_BYTE;
    ASSERT_GE(b.size(), 24u);
    EXPECT_EQ(b[8], 3);  // abc, abcd, x
    EXPECT_EQ(b[12], 1); // 7 stored once
    EXPECT_EQ(b[16], 2);
    EXPECT_EQ(b[20], 7); // abc abcd 7 7 newline x eof
    size_t at = 24;
    // The length word counts the terminating zero and the padding to a multiple of four: "abc" and
    // its zero make 4.
    std::vector<uint8_t> abc = {4, 0, 0, 0, uint8_t('a' ^ S), uint8_t('b' ^ S), uint8_t('c' ^ S), S};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + at, b.begin() + at + 8), abc);
    at += 8;
    EXPECT_EQ(b[at], 8); // "abcd" and its zero, padded to 8
    // Steps over the length word and 8 bytes of "abcd", then the length word and 4 bytes of "x":
    // 32 + 20 = 52, where the constants start.
    at += 4 + 8 + 4 + 4; // abcd, then x (4)
    // The constant: the binary encoding of the integer 7 (type word, value).
    std::vector<uint8_t> seven = {2, 0, 0, 0, 7, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + at, b.begin() + at + 8), seven);
    // Skips the constant and the two 8-byte line entries, which leads to the tokens at 52 + 24 =
    // 76.
    at += 8 + 16;
    // A token with payload 0 takes one byte. Any other takes four: the code with its high bit set,
    // then the payload in three little-endian bytes. So abc (index 0) is one byte, while abcd
    // (index 1), x (index 2) and the newline (indent 1) are wide.
    std::vector<uint8_t> tokens = {VT::TK_IDENTIFIER, 0x81, 1, 0, 0, VT::TK_CONSTANT, VT::TK_CONSTANT,
                                   0x80 | VT::TK_NEWLINE, 1, 0, 0, 0x81, 2, 0, 0, VT::TK_EOF};
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + at, b.end()), tokens);

    VXScriptTokenizerBuffer tb;
    ASSERT_EQ(tb.set_code_buffer(vector_of(b)), OK);
    // Tokens 0 to 3 are abc, abcd, 7 and 7, so four steps land on the newline.
    tb.advance(4);
    EXPECT_EQ(tb.get_token(), VT::TK_NEWLINE);
    EXPECT_EQ(tb.get_token_line_indent(), 1);
    // The width of 1 came from a tab, but the format stores only the width.
    EXPECT_EQ(tb.get_token_line_tab_indent(), 0);
}

TEST_F(VXScriptTokenizerBufferTest, ReadingBackGivesTheSameTokenStream) {
    // The source has each payload kind that replay compares. The multi-line string and the
    // backslash continuation also move the line number without a newline token, which the line
    // table has to reproduce.
    const char *source = "extends Node\n"
                         "class_name Thing\n"
                         "const A = 1.5\n"
                         "var b: int = 0x10 setget set_b\n"
                         "func f(x, y = \"text\"):\n"
                         "\tif x and not y:\n"
                         "\t\treturn sin(x) * PI + Vector2(1, 2).x\n"
                         "\tmatch x:\n"
                         "\t\t[1, _, ..]: print(@\"a/b\", null, true, 1.5, 1, 1.0)\n"
                         "\tvar s = '''not triple'''\n"
                         "\tvar t = \"\"\"multi\nline\"\"\"\n"
                         "\treturn $Node/Path \\\n"
                         "\t\t.get_child(0)\n";
    VXScriptTokenizerText tt;
    tt.set_source_text(source);
    std::vector<Seen> from_text = replay(tt, true);

    Vector<uint8_t> buffer = VXScriptTokenizerBuffer::parse_code_string(source);
    ASSERT_GT(buffer.size(), 0);
    VXScriptTokenizerBuffer tb;
    ASSERT_EQ(tb.set_code_buffer(buffer), OK);
    std::vector<Seen> from_buffer = replay(tb, false);
    EXPECT_EQ(from_text, from_buffer);

    // The same constant shares an index; 1 and 1.0 differ in type and are kept apart.
    EXPECT_EQ(VXScriptTokenizerBuffer::parse_code_string("1.5 1.5 1 1.0 1")[12], 3);
}

TEST_F(VXScriptTokenizerBufferTest, WriterRefusesSourceThatDoesNotScan) {
    ReportCounter reports;
    // The unterminated string scans to an error token, and the writer then returns an empty vector
    // instead of the part already scanned.
    EXPECT_EQ(VXScriptTokenizerBuffer::parse_code_string("var s = \"open").size(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: Vector<uint8_t>()");
}

TEST_F(VXScriptTokenizerBufferTest, PositionsAndAccessorsAtTheEdges) {
    VXScriptTokenizerBuffer tb;
    ASSERT_EQ(tb.set_code_buffer(VXScriptTokenizerBuffer::parse_code_string("a")), OK);
    EXPECT_EQ(String(tb.get_token_identifier()), "a");
    tb.advance();
    EXPECT_EQ(tb.get_token(), VT::TK_EOF);
    ReportCounter reports;
    // "a" gives two tokens, and this step would move from 1 to 2. It is refused with a report and
    // the position stays on TK_EOF.
    tb.advance();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Index p_amount + token = 2 is out of bounds (tokens.size() = 2).");
    EXPECT_EQ(tb.get_token(), VT::TK_EOF);
    EXPECT_EQ(tb.get_token(5), VT::TK_EOF); // past the end: no report
    EXPECT_EQ(reports.count(), 1);
    // The buffer can step backwards, while the text tokenizer refuses any amount that is not
    // positive.
    tb.advance(-1);
    EXPECT_EQ(tb.get_token(), VT::TK_IDENTIFIER);
    EXPECT_EQ(tb.get_token_error(), String());
    EXPECT_EQ(reports.error(1), "Method failed. Returning: String()");

    // Without a loaded buffer there are no tokens at all, so even offset 0 is out of bounds.
    VXScriptTokenizerBuffer empty;
    EXPECT_EQ(String(empty.get_token_identifier()), String());
    EXPECT_EQ(reports.error(2), "Index offset = 0 is out of bounds (tokens.size() = 0).");
    ASSERT_EQ(empty.set_code_buffer(VXScriptTokenizerBuffer::parse_code_string("")), OK);
    EXPECT_EQ(String(empty.get_token_identifier()), String()); // TK_EOF's payload names no identifier
    EXPECT_EQ(reports.error(3), "Index identifier = 0 is out of bounds ((uint32_t)identifiers.size() = 0).");
    // Assigning a new object drops the loaded tokens. Line and column then give -1, unlike the
    // column 0 of a token that exists.
    empty = VXScriptTokenizerBuffer();
    EXPECT_EQ(empty.get_token_line(), -1);
    EXPECT_EQ(empty.get_token_column(), -1);
}

TEST_F(VXScriptTokenizerBufferTest, LineEntriesInAnyOrderTheLastOfAnIndexWins) {
    // Tokens: pass, newline, pass, pass, end of file; the line table stored backwards with index 3
    // given twice.
    std::vector<uint8_t> b = {'V', 'X', 'S', 'C', 13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0};
    const uint32_t entries[][2] = {{3, 30}, {1, 10}, {3, 31}, {0, 5}};
    for (const auto &e : entries) {
        // Makes room for one entry first, because put_u32 only overwrites: the token index goes
        // into the first four new bytes and the line into the last four.
        b.resize(b.size() + 8);
        put_u32(b, b.size() - 8, e[0]);
        put_u32(b, b.size() - 4, e[1]);
    }
    b.insert(b.end(), {VT::TK_PASS, VT::TK_NEWLINE, VT::TK_PASS, VT::TK_PASS, VT::TK_EOF});
    VXScriptTokenizerBuffer tb;
    ASSERT_EQ(tb.set_code_buffer(vector_of(b)), OK);
    // A token without an entry takes the line of the nearest entry before it: token 2 uses the 10
    // of token 1, and token 4 uses the 31 that replaced 30 for token 3.
    const int expected[] = {5, 10, 10, 31, 31};
    for (int line : expected) {
        EXPECT_EQ(tb.get_token_line(), line);
        if (tb.get_token() != VT::TK_EOF) {
            tb.advance();
        }
    }
}

TEST_F(VXScriptTokenizerBufferTest, BadBuffersFailWithTheirError) {
    const std::vector<uint8_t> good = bytes_of(VXScriptTokenizerBuffer::parse_code_string("var a = 'x'\nb\n"));
    // Offsets in `good`: identifiers a, b at 24 (8 bytes each), the constant 'x' at 40 (12 bytes),
    // three line entries at 52, tokens at 76 (b is a four-byte entry).
    ASSERT_EQ(good.size(), 76u + 11u);

    struct Case {
        // Printed when the case fails, as the loop below is shared by all of them.
        const char *what;
        std::vector<uint8_t> bytes;
        Error error;
    };
    std::vector<Case> cases;
    // One byte less than the header.
    cases.push_back({"23 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 23), ERR_INVALID_DATA});
    std::vector<uint8_t> magic = good;
    magic[3] = 'D';
    cases.push_back({"magic", magic, ERR_INVALID_DATA});
    std::vector<uint8_t> version = good;
    put_u32(version, 4, 14);
    cases.push_back({"version 14", version, ERR_INVALID_DATA});
    std::vector<uint8_t> huge_counts = good;
    // At four bytes for each length word this count needs 2^32 bytes, which a 32-bit product would
    // wrap to 0.
    put_u32(huge_counts, 8, 0x40000000);
    cases.push_back({"identifier count", huge_counts, ERR_INVALID_DATA});
    // Each case starts again from the good bytes, so only one thing is wrong in it.
    huge_counts = good;
    put_u32(huge_counts, 12, 0xffffffff);
    cases.push_back({"constant count", huge_counts, ERR_INVALID_DATA});
    huge_counts = good;
    put_u32(huge_counts, 16, 0x20000000); // 8 times this overflows 32 bits
    cases.push_back({"line count", huge_counts, ERR_INVALID_DATA});
    huge_counts = good;
    put_u32(huge_counts, 20, 0xffffffff);
    cases.push_back({"token count", huge_counts, ERR_INVALID_DATA});
    std::vector<uint8_t> empty_identifier = good;
    // The stored length includes the terminating zero and padding, so the writer never goes below
    // 4.
    put_u32(empty_identifier, 24, 0);
    cases.push_back({"empty identifier", empty_identifier, ERR_INVALID_DATA});
    std::vector<uint8_t> long_identifier = good;
    put_u32(long_identifier, 24, 1000);
    cases.push_back({"identifier length", long_identifier, ERR_INVALID_DATA});
    std::vector<uint8_t> bad_constant = good;
    put_u32(bad_constant, 40, 200); // no such value type
    cases.push_back({"constant type", bad_constant, ERR_INVALID_DATA});
    // The header still promises eight tokens, but the bytes of the last one are gone.
    cases.push_back({"cut in tokens", std::vector<uint8_t>(good.begin(), good.end() - 1), ERR_INVALID_DATA});
    std::vector<uint8_t> wide_cut(good.begin(), good.end() - 1);
    wide_cut.back() = 0x81; // a wide entry with no room for its other three bytes
    cases.push_back({"cut wide token", wide_cut, ERR_INVALID_DATA});
    std::vector<uint8_t> bad_code = good;
    // 120 is below 128, so it reads as a one-byte entry, and it lies past the last token code.
    bad_code[76] = 120;
    cases.push_back({"token code", bad_code, ERR_INVALID_DATA});
    std::vector<uint8_t> bad_index = good;
    // Three more bytes turn the one-byte entry into a wide one without disturbing the tokens after
    // it. The table holds only indices 0 and 1.
    bad_index.insert(bad_index.begin() + 77, {0, 0, 0});
    bad_index[76] = 0x80 | VT::TK_IDENTIFIER; // the var keyword's slot now names identifier 9
    bad_index[77] = 9;
    cases.push_back({"identifier index", bad_index, ERR_INVALID_DATA});
    // Version 13, no tables, one cursor token and no end of file: the parser would stand on it.
    const std::vector<uint8_t> cursor_only = {'V', 'X', 'S', 'C', 13, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0,   0,   0,   0,   0, 0, 0, 1, 0, 0, 0, VT::TK_CURSOR};
    cases.push_back({"no end of file", cursor_only, ERR_INVALID_DATA});
    std::vector<uint8_t> no_tokens(cursor_only.begin(), cursor_only.begin() + 24);
    put_u32(no_tokens, 20, 0);
    cases.push_back({"no tokens", no_tokens, ERR_INVALID_DATA});

    for (const Case &c : cases) {
        // A fresh counter and tokenizer for each case keep an earlier report from satisfying the
        // check.
        ReportCounter reports;
        VXScriptTokenizerBuffer tb;
        EXPECT_EQ(tb.set_code_buffer(vector_of(c.bytes)), c.error) << c.what;
        EXPECT_GE(reports.count(), 1) << c.what;
    }

    ReportCounter reports;
    VXScriptTokenizerBuffer tb;
    ASSERT_EQ(tb.set_code_buffer(vector_of(version)), ERR_INVALID_DATA);
    EXPECT_EQ(reports.last().message, "Bytecode is too recent! Please use a newer engine version.");
    // Only versions above 13 are too recent; 12 still loads, here into a tokenizer whose previous
    // load failed.
    std::vector<uint8_t> older = good;
    put_u32(older, 4, 12);
    EXPECT_EQ(tb.set_code_buffer(vector_of(older)), OK);
    std::vector<uint8_t> trailing = good;
    // Reading ends after the counted tokens, so an extra byte behind them does not matter.
    trailing.push_back(0xee);
    EXPECT_EQ(tb.set_code_buffer(vector_of(trailing)), OK);
}
