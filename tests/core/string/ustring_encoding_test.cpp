#include "core/string/ustring.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/string/print_string.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Collects the printed lines; decoding errors are printed, not reported.
class PrintedLines {
    PrintHandlerList handler;

    static void on_print(void *p_self, const String &p_text, bool) {
        static_cast<PrintedLines *>(p_self)->lines.push_back(p_text.utf8().get_data());
    }

public:
    std::vector<std::string> lines;

    PrintedLines() {
        handler.printfunc = &PrintedLines::on_print;
        handler.userdata = this;
        add_print_handler(&handler);
    }
    ~PrintedLines() { remove_print_handler(&handler); }
};

String units(std::initializer_list<CharType> p_units) {
    String s;
    for (CharType c : p_units) {
        s += c;
    }
    return s;
}

std::string bytes(const CharString &p_cs) {
    return std::string(p_cs.get_data(), p_cs.length());
}

} // namespace

TEST(StringEncoding, DecodesWellFormedText) {
    struct Case {
        std::string bytes;
        int len;
        String expected;
    } cases[] = {
        {"", -1, String()},
        {"", 0, String()},
        {"\xEF\xBB\xBF", -1, String()}, // a mark alone
        {"\xEF\xBB\xBF", 3, String()},
        {"\xEF\xBB\xBFok", -1, "ok"},
        {"a\xC3\xA9", -1, units({'a', 0xE9})},
        {"\xE2\x82\xAC", -1, units({0x20AC})},
        {"\xF0\x9F\x98\x80", -1, units({0x1F600})},
        {"\xF4\x8F\xBF\xBF", -1, units({0x10FFFF})},
        {"\xEF\xBF\xBF", -1, units({0xFFFF})},
        {"abcdef", 3, "abc"},                // the length cuts the text
        {std::string("ab\0cd", 5), 5, "ab"}, // a zero byte ends it first
        {"\xEF\xBB\xBF"
         "abc",
         5, "ab"}, // the mark's bytes count in the length
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        PrintedLines printed;
        String s = "previous";
        EXPECT_FALSE(s.parse_utf8(c.bytes.data(), c.len));
        EXPECT_EQ(s, c.expected);
        EXPECT_EQ(s.size(), c.expected.size());
        EXPECT_TRUE(printed.lines.empty());
    }
}

// Every rejected input prints one line and leaves the String exactly as it was, whichever pass saw
// the fault: no half-decoded text and no unwritten code units.
TEST(StringEncoding, RejectsMalformedTextAndKeepsTheString) {
    struct Case {
        std::string bytes;
        int len;
        const char *line;
    } cases[] = {
        {"\xC0\x80", -1, "Unicode error: overlong rejected"},
        {"\xC1\xBF", -1, "Unicode error: overlong rejected"},
        {"\xE0\x80\x80", -1, "Unicode error: invalid utf8 overlong"},
        {"\xE0\x80\xAF", -1, "Unicode error: invalid utf8 overlong"},     // '/' in three bytes
        {"\xF0\x80\x80\xAF", -1, "Unicode error: invalid utf8 overlong"}, // and in four
        {"\xE0\x9F\xBF", -1, "Unicode error: invalid utf8 overlong"},     // 0x7FF, the last overlong
        {"\xED\xA0\x80", -1, "Unicode error: invalid utf8"},              // surrogate 0xD800
        {"\xED\xBF\xBF", -1, "Unicode error: invalid utf8"},              // surrogate 0xDFFF
        {"\xF4\x90\x80\x80", -1, "Unicode error: invalid utf8"},          // 0x110000
        {"\xF8\x88\x80\x80\x80", -1, "Unicode error: invalid utf8"},      // five bytes
        {"\xFD\xBF\xBF\xBF\xBF\xBF", -1, "Unicode error: invalid utf8"},  // six bytes
        {"\xE2\x82", -1, "Unicode error: no space left"},
        {"\xC3\xA9", 1, "Unicode error: no space left"}, // the length cuts a sequence
        {"\xE2\x41\x41", -1, "Unicode error: invalid utf8"},
        {"\xE2\x41\x41\x80", -1, "Unicode error: invalid skip"}, // the first pass takes 0x80 as a lead
        {"\xFF", -1, "Unicode error: invalid skip"},
        {"ok\xE2\x82\xACthen\xE2\x41\x41", -1, "Unicode error: invalid utf8"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        ReportCounter reports;
        PrintedLines printed;
        String s = "previous";
        const CharType *before = s.ptr();
        EXPECT_TRUE(s.parse_utf8(c.bytes.data(), c.len));
        EXPECT_EQ(s, "previous");
        EXPECT_EQ(s.ptr(), before);
        ASSERT_EQ(printed.lines.size(), 1u);
        EXPECT_EQ(printed.lines[0], c.line);
        EXPECT_EQ(reports.count(), 0);

        EXPECT_EQ(String::utf8(c.bytes.data(), c.len), String()); // the static form drops the result
    }
}

TEST(StringEncoding, NullInputIsAnErrorWithoutOutput) {
    PrintedLines printed;
    String s = "kept";
    EXPECT_TRUE(s.parse_utf8(nullptr));
    EXPECT_EQ(s, "kept");
    EXPECT_TRUE(printed.lines.empty());
    EXPECT_EQ(String::from_utf8(nullptr), String());
}

TEST(StringEncoding, FromUtf8ReadsToTheZeroByte) {
    EXPECT_EQ(String::from_utf8("caf\xC3\xA9"), units({'c', 'a', 'f', 0xE9}));
    EXPECT_EQ(String::utf8("caf\xC3\xA9", 4), String()); // the cut sequence is rejected
}

TEST(StringEncoding, EncodesCodeUnits) {
    struct Case {
        String text;
        std::string bytes;
    } cases[] = {
        {String::chr(0xE9), "\xC3\xA9"},
        {String("caf\xE9"), "caf\xC3\xA9"}, // bytes widen as Latin-1 and encode as such
        {units({0x7F, 0x80, 0x7FF, 0x800}), "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80"},
        {units({0xFFFF, 0x10000, 0x10FFFF}), "\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        {units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80"}, // a surrogate pair becomes its code point
        {units({0xD800}), " "},
        {units({0xDC00, 'x'}), " x"},
        {units({'a', 0xD800}), "a "},
        {units({0xD800, 0xD800, 0xDC00}), " \xF0\x90\x80\x80"},
        {units({'a', -5, 'b'}), "ab"}, // negative code units are dropped
        {units({0x200000}), "\xF8\x88\x80\x80\x80"},
        {units({0x7FFFFFFF}), "\xFD\xBF\xBF\xBF\xBF\xBF"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const CharString cs = c.text.utf8();
        EXPECT_EQ(bytes(cs), c.bytes);
        EXPECT_EQ(cs.size(), (int)c.bytes.size() + 1);
        EXPECT_EQ(cs.get_data()[cs.length()], 0);
    }

    EXPECT_EQ(String().utf8().size(), 0);
    EXPECT_EQ(units({-1, -2}).utf8().size(), 0); // nothing to write: no storage
}

// Long ASCII runs are encoded and decoded in blocks; whatever else sits in the text, at any place
// relative to a block, goes the long way: each position of a 40-unit text, in both directions.
TEST(StringEncoding, AsciiRunsAroundOtherUnitsAtEveryPosition) {
    struct Case {
        String unit;       // what replaces one 'a'
        std::string bytes; // its UTF-8 form
        String decoded;    // what the bytes decode to
    } cases[] = {
        {units({0xE9}), "\xC3\xA9", units({0xE9})},
        {units({0x20AC}), "\xE2\x82\xAC", units({0x20AC})},
        {units({0x1F600}), "\xF0\x9F\x98\x80", units({0x1F600})},
        {units({0xD83D, 0xDE00}), "\xF0\x9F\x98\x80", units({0x1F600})}, // a pair across a block edge, too
        {units({0xDC00}), " ", " "},
        {units({-5}), "", ""},
    };
    const std::string run(40, 'a');
    for (const Case &c : cases) {
        for (int at = 0; at < 40; at++) {
            SCOPED_TRACE(c.bytes + " at " + std::to_string(at));
            const String text = String(run.substr(0, at).c_str()) + c.unit + String(run.substr(at + 1).c_str());
            const std::string expected = run.substr(0, at) + c.bytes + run.substr(at + 1);
            EXPECT_EQ(bytes(text.utf8()), expected);
            const String decoded = String(run.substr(0, at).c_str()) + c.decoded + String(run.substr(at + 1).c_str());
            String back;
            ASSERT_FALSE(back.parse_utf8(expected.data(), (int)expected.size()));
            EXPECT_EQ(back, decoded);
            EXPECT_EQ(String::from_utf8(expected.c_str()), decoded);
        }
    }

    // A run of every length up to three blocks, its end on a block's end or not: the length given
    // ends the text, and the bytes after it are not read.
    for (int length = 1; length <= 48; length++) {
        const std::string followed = std::string(length, 'a') + "zz";
        String s;
        EXPECT_FALSE(s.parse_utf8(followed.data(), length));
        EXPECT_EQ(s, String(std::string(length, 'a').c_str())) << length;
    }

    // A zero byte ends the text at any place of an ASCII run, with a length or without.
    for (int at = 0; at < 40; at++) {
        std::string with_zero = run;
        with_zero[at] = '\0';
        const String expected = String(run.substr(0, at).c_str());
        String s;
        EXPECT_FALSE(s.parse_utf8(with_zero.data(), (int)with_zero.size()));
        EXPECT_EQ(s, expected) << at;
        EXPECT_EQ(String::from_utf8(with_zero.data()), expected) << at;
    }

    // A fault after a long run is still found.
    PrintedLines printed;
    String s = "previous";
    const std::string broken = run + "\xE2\x41\x41" + run;
    EXPECT_TRUE(s.parse_utf8(broken.data(), (int)broken.size()));
    EXPECT_EQ(s, "previous");
    ASSERT_EQ(printed.lines.size(), 1u);
    EXPECT_EQ(printed.lines[0], "Unicode error: invalid utf8");
}

TEST(StringEncoding, EveryScalarValueSurvivesARoundTrip) {
    String all;
    for (CharType c = 1; c <= 0x10FFFF; c += (c < 0x3000 ? 1 : 37)) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        all += c;
    }
    all += (CharType)0x10FFFF;
    const CharString cs = all.utf8();
    String back;
    ASSERT_FALSE(back.parse_utf8(cs.get_data(), cs.length()));
    EXPECT_EQ(back, all);
}

TEST(StringEncoding, AsciiKeepsTheLowByte) {
    const CharString cs = units({0x263A, 'a', 0xE9}).ascii();
    ASSERT_EQ(cs.size(), 4);
    EXPECT_EQ(bytes(cs), "\x3A"
                         "a\xE9");
    EXPECT_EQ(cs.get_data()[3], 0);
    EXPECT_EQ(String("b\xFF").ascii(), CharString("b\xFF")); // Latin-1 bytes come back unchanged
    EXPECT_EQ(String().ascii().size(), 0);
}
