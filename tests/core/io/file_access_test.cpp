/*
 * Exercises FileAccess through two kinds of handle. Fixture tests register an in-memory file
 * system and an OS object, then open files through the static FileAccess calls, so path prefixes,
 * error codes and handle lifetime are checked end to end. The other tests wrap a byte buffer in a
 * FileAccessMemory and check number, text and CSV reading or writing against exact bytes. State
 * shared between tests is static: the resource path function, the create functions and the count
 * of live MemoryFile handles. A test that replaces a create function has to put it back.
 * ReportCounter catches the error reports, which lets a test tell a silent failure from a reported
 * one.
 */
#include "core/io/file_access.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>

#include "core/os/os.h"
#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Answers with whatever user_dir holds at the time of the call, so a test can change the user
// folder between cases.
class UserDirOS : public OS {
public:
    String user_dir;
    String get_user_data_dir() const override { return user_dir; }
};

// Kept at namespace scope because the hook is registered as a plain function address, which cannot
// carry fixture state.
String resource_path_value;
String resource_path_query() {
    return resource_path_value;
}

// Installs the memory file system, an OS with a user folder and, when asked, a project.
class FileAccessTest : public ::testing::Test {
protected:
    MemoryFileSystem fs;
    UserDirOS os;

    void SetUp() override { os.user_dir = "/d"; }
    // The registered function is static state that outlives the fixture, so it is cleared to let
    // the next test start with no project.
    void TearDown() override { FileAccess::set_resource_path_func(nullptr); }

    void set_project(const char *p_resource_path) {
        resource_path_value = p_resource_path;
        FileAccess::set_resource_path_func(&resource_path_query);
    }
};

// A memory handle over a buffer the test holds, for the readers and writers.
struct Buffer {
    // The file works directly on this storage, so stored values show up here. Resizing the vector
    // after construction could leave the file pointing at freed memory.
    Bytes bytes;
    FileAccessMemory file;

    explicit Buffer(const Bytes &p_bytes) : bytes(p_bytes) {
        // An empty vector may return a null data pointer, so a zero-length file gets the address
        // of this byte instead.
        static uint8_t none = 0;
        EXPECT_EQ(file.open_custom(bytes.empty() ? &none : bytes.data(), bytes.size()), OK);
    }
    // The std::string carries its own length, so test text can hold zero bytes.
    explicit Buffer(const std::string &p_text) : Buffer(bytes_of(p_text)) {}
};

// Copies the text into a std::string before the temporary UTF-8 buffer dies at the end of the
// statement. The copy stops at the first zero byte.
std::string utf8(const String &p_string) {
    return p_string.utf8().get_data();
}

// -- Creation and paths ---------------------------------------------------------------------------

TEST_F(FileAccessTest, CreateForPathPicksTheAccessTypeByExactPrefix) {
    const struct {
        const char *path;
        FileAccess::AccessType type;
    } cases[] = {
        {"res://a", FileAccess::ACCESS_RESOURCES},
        {"user://a", FileAccess::ACCESS_USERDATA},
        {"RES://a", FileAccess::ACCESS_FILESYSTEM},
        {"/tmp/a", FileAccess::ACCESS_FILESYSTEM},
    };
    for (const auto &c : cases) {
        FileAccessRef f = FileAccess::create_for_path(c.path);
        ASSERT_TRUE(f) << c.path;
        EXPECT_EQ(f->get_access_type(), c.type) << c.path;
    }
}

TEST_F(FileAccessTest, FixPathTranslatesEveryRootOccurrenceByAccessType) {
    const struct {
        FileAccess::AccessType type;
        const char *resource_path; // nullptr: no project settings yet
        const char *user_dir;
        const char *path;
        const char *expected;
    } cases[] = {
        {FileAccess::ACCESS_RESOURCES, nullptr, "/d", "res://a/b.txt", "res://a/b.txt"},
        {FileAccess::ACCESS_RESOURCES, "", "/d", "res://a/b.txt", "a/b.txt"},
        {FileAccess::ACCESS_RESOURCES, "/p", "/d", "res://a/b.txt", "/p/a/b.txt"},
        {FileAccess::ACCESS_RESOURCES, "/p", "/d", "res://a/res://b", "/p/a//p/b"},
        {FileAccess::ACCESS_RESOURCES, "/p", "/d", "user://a", "user://a"},
        {FileAccess::ACCESS_USERDATA, nullptr, "/d", "user://x\\y", "/d/x/y"},
        {FileAccess::ACCESS_USERDATA, nullptr, "", "user://x", "x"},
        {FileAccess::ACCESS_USERDATA, nullptr, "/d", "/abs/user://x", "/abs/user://x"},
        {FileAccess::ACCESS_FILESYSTEM, "/p", "/d", "res://a\\b", "res://a/b"},
    };
    for (const auto &c : cases) {
        if (c.resource_path) {
            set_project(c.resource_path);
        } else {
            // An earlier row may have installed a project, so each row sets or clears it for
            // itself.
            FileAccess::set_resource_path_func(nullptr);
        }
        os.user_dir = c.user_dir;
        FileAccessRef f = FileAccess::create(c.type);
        ASSERT_TRUE(f);
        // The holder converts only to the base pointer, hence two casts. The downcast is unchecked
        // and relies on the fixture having registered MemoryFile for these access types.
        EXPECT_EQ(utf8(static_cast<MemoryFile *>((FileAccess *)f)->fixed(c.path)), c.expected) << c.path;
    }
}

TEST_F(FileAccessTest, CreateWithoutRegisteredVariantIsRefused) {
    // The create function is static, so it is saved here and restored at the end. Only EXPECT
    // checks run in between, since a failing ASSERT would return early and leave user paths
    // unusable for later tests.
    FileAccess::CreateFunc saved = FileAccess::get_create_func(FileAccess::ACCESS_USERDATA);
    FileAccess::set_create_func(FileAccess::ACCESS_USERDATA, nullptr);
    {
        ReportCounter reports;
        Error err = OK;
        EXPECT_EQ(FileAccess::open("user://x", FileAccess::READ, &err), nullptr);
        EXPECT_EQ(err, ERR_CANT_CREATE);
        EXPECT_EQ(reports.count(), 1);
    }
    FileAccess::set_create_func(FileAccess::ACCESS_USERDATA, saved);
}

// -- Opening and queries --------------------------------------------------------------------------

TEST_F(FileAccessTest, OpenReportsTheVariantsErrorAndLeavesNoHandle) {
    fs.add("/d/present.txt", bytes_of("hello"));

    ReportCounter reports;
    Error err = OK;
    EXPECT_EQ(FileAccess::open("user://missing.txt", FileAccess::READ, &err), nullptr);
    EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
    EXPECT_EQ(FileAccess::open("user://missing.txt", FileAccess::READ), nullptr);
    // A missing file is an ordinary result: the caller gets a null holder and an error code, with
    // or without an error pointer, but no report.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(MemoryFile::live_count(), 0);

    {
        FileAccessRef f = FileAccess::open("user://present.txt", FileAccess::READ, &err);
        ASSERT_TRUE(f);
        EXPECT_EQ(err, OK);
        EXPECT_EQ(f->get_len(), 5u);
        EXPECT_EQ(MemoryFile::live_count(), 1);
    }
    EXPECT_EQ(MemoryFile::live_count(), 0); // the scope holder deleted it

    EXPECT_TRUE(FileAccess::exists("user://present.txt"));
    EXPECT_FALSE(FileAccess::exists("user://missing.txt"));
    EXPECT_EQ(MemoryFile::live_count(), 0);
}

// The handle belongs to the holder open returns: a temporary cannot lend its pointer (it would
// close the file at the end of the statement), holders move, and release hands the file over.
static_assert(!std::is_convertible<FileAccessRef, FileAccess *>::value, "a temporary holder lends nothing");
static_assert(std::is_convertible<FileAccessRef &, FileAccess *>::value, "a named holder lends its handle");
static_assert(!std::is_copy_constructible<FileAccessRef>::value, "one owner per handle");
static_assert(!std::is_convertible<FileAccess *, FileAccessRef>::value, "adopting a handle is spelled out");

TEST_F(FileAccessTest, HoldersMoveAndReleaseTheOneHandle) {
    fs.add("/d/present.txt", bytes_of("hello"));
    FileAccessRef a = FileAccess::open("user://present.txt", FileAccess::READ);
    ASSERT_TRUE(a);
    FileAccessRef b = std::move(a);
    // Moving empties the source holder, so the handle is not deleted twice.
    EXPECT_FALSE(a);
    ASSERT_TRUE(b);
    EXPECT_EQ(MemoryFile::live_count(), 1);

    // After release no holder owns the handle. The raw pointer must be adopted again, as reset
    // does below, or it leaks.
    FileAccess *raw = b.release();
    EXPECT_FALSE(b);
    EXPECT_EQ(MemoryFile::live_count(), 1);
    b.reset(raw);
    // The new file is opened before the assignment, so two handles exist briefly. The count is
    // back to 1 only if the assignment deletes the old one.
    b = FileAccess::open("user://present.txt", FileAccess::READ); // the old one goes
    EXPECT_EQ(MemoryFile::live_count(), 1);
    b.reset();
    EXPECT_EQ(MemoryFile::live_count(), 0);
}

// -- Numbers --------------------------------------------------------------------------------------

TEST(FileAccessNumbers, ByteOrderFollowsEndianSwap) {
    // Low byte first gives 0x0201, which is 2 * 256 + 1 = 513. Swapped, the same bytes give 0x0102
    // = 258.
    Buffer in(Bytes{0x01, 0x02});
    EXPECT_EQ(in.file.get_16(), 513);
    in.file.seek(0);
    in.file.set_endian_swap(true);
    EXPECT_TRUE(in.file.get_endian_swap());
    EXPECT_EQ(in.file.get_16(), 258);

    Buffer out(Bytes(4));
    out.file.store_32(258);
    // The extra parentheses are needed because braces do not shield commas from the preprocessor,
    // which would split the list into several macro arguments.
    EXPECT_EQ(out.bytes, (Bytes{0x02, 0x01, 0x00, 0x00}));
    out.file.seek(0);
    out.file.set_endian_swap(true);
    out.file.store_32(258);
    EXPECT_EQ(out.bytes, (Bytes{0x00, 0x00, 0x01, 0x02}));

    Buffer wide(Bytes(8));
    wide.file.set_endian_swap(true);
    wide.file.store_64(0x0102030405060708ull);
    EXPECT_EQ(wide.bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    wide.file.seek(0);
    EXPECT_EQ(wide.file.get_64(), 0x0102030405060708ull);
    wide.file.seek(0);
    wide.file.set_endian_swap(false);
    // The bytes were stored swapped, so reading them in the default order reverses the value.
    // Writer and reader must agree on the setting.
    EXPECT_EQ(wide.file.get_64(), 0x0807060504030201ull);
}

TEST(FileAccessNumbers, RealsAreFourBytesAndFloatsRoundTrip) {
    // A real takes 4 bytes and a double 8, so the positions go 4, then 12. Both values are exact
    // in binary, which allows comparison with ==. 1.5f is 0x3FC00000, stored low byte first.
    Buffer out(Bytes(16));
    out.file.store_real(1.5f);
    EXPECT_EQ(out.file.get_position(), 4u);
    out.file.store_double(-2.25);
    EXPECT_EQ(out.file.get_position(), 12u);
    out.file.seek(0);
    EXPECT_EQ(out.file.get_real(), 1.5f);
    EXPECT_EQ(out.file.get_double(), -2.25);
    EXPECT_EQ((Bytes(out.bytes.begin(), out.bytes.begin() + 4)), (Bytes{0x00, 0x00, 0xC0, 0x3F}));
}

// -- Text -----------------------------------------------------------------------------------------

TEST(FileAccessText, GetLineSplitsAtLineFeedAndZeroAndDropsCarriageReturns) {
    Buffer in(std::string("ab\r\nc", 5));
    EXPECT_EQ(utf8(in.file.get_line()), "ab");
    EXPECT_EQ(utf8(in.file.get_line()), "c");
    EXPECT_TRUE(in.file.eof_reached());
    EXPECT_EQ(utf8(in.file.get_line()), "");

    // The explicit length keeps the zero byte, which would otherwise end the literal. The carriage
    // return after "y" is dropped although no line feed follows it.
    Buffer nul(std::string("x\0y\r", 4));
    EXPECT_EQ(utf8(nul.file.get_line()), "x");
    EXPECT_EQ(utf8(nul.file.get_line()), "y");

    // The literal is split because a hex escape takes in every hex digit that follows, so
    // "\xBFcaf" would be read as one oversized escape. The byte order mark does not appear in the
    // line.
    Buffer bom(std::string("\xEF\xBB\xBF"
                           "caf\xC3\xA9\n"));
    EXPECT_EQ(bom.file.get_line(), String::utf8("caf\xC3\xA9"));
}

TEST(FileAccessText, GetLineHoldsLinesLongerThanItsStackBuffer) {
    std::string line(5000, 'q');
    Buffer in(line + "\nnext");
    EXPECT_EQ(utf8(in.file.get_line()), line);
    EXPECT_EQ(utf8(in.file.get_line()), "next");
}

TEST(FileAccessText, GetTokenSkipsAndEndsAtControlBytes) {
    Buffer in(std::string("  ab\tcd"));
    EXPECT_EQ(utf8(in.file.get_token()), "ab");
    EXPECT_EQ(utf8(in.file.get_token()), "cd");
    EXPECT_EQ(utf8(in.file.get_token()), "");

    // Bytes above 0x7F are negative where char is signed, so a signed comparison would mistake
    // them for control bytes and cut the token.
    Buffer high(std::string("\xC3\xA9x\n"));
    EXPECT_EQ(high.file.get_token(), String::utf8("\xC3\xA9x"));
}

TEST(FileAccessText, CsvRecordsSplitQuotedFieldsAndSpanLines) {
    // Inside quotes a delimiter is plain text and a doubled quote gives one quote. A quoted field
    // runs on over line ends, losing the carriage return, and an unclosed one ends with the file.
    // Empty input still gives one empty field, and "a;b;;" gives four because the last delimiter
    // opens another field.
    const struct {
        const char *text;
        const char *delim;
        std::vector<std::string> fields;
    } cases[] = {
        {"a,\"b,c\",\"d\"\"e\"\n", ",", {"a", "b,c", "d\"e"}},
        {"x,\"line\r\nbreak\",y\nnext", ",", {"x", "line\nbreak", "y"}},
        {"a,\"open\nend", ",", {"a", "open\nend"}},
        {"", ",", {""}},
        {"a;b;;", ";", {"a", "b", "", ""}},
        {"mi\"d\"dle,z", ",", {"middle", "z"}},
    };
    for (const auto &c : cases) {
        Buffer in{std::string(c.text)};
        Vector<String> fields = in.file.get_csv_line(c.delim);
        // Stops the test on a count mismatch, since the loop below indexes the expected fields by
        // the actual size.
        ASSERT_EQ(fields.size(), (int)c.fields.size()) << c.text;
        for (int i = 0; i < fields.size(); i++) {
            EXPECT_EQ(utf8(fields[i]), c.fields[i]) << c.text;
        }
    }
}

TEST(FileAccessText, CsvRefusesDelimitersItCannotParse) {
    Buffer in(std::string("a,b\n"));
    ReportCounter reports;
    EXPECT_EQ(in.file.get_csv_line(";;").size(), 0);
    EXPECT_EQ(in.file.get_csv_line("\"").size(), 0);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_delim.length() != 1\" is true. Returned: Vector<String>()");
    EXPECT_EQ(reports.reports()[0].message, "Only single character delimiters are supported to parse CSV lines.");
    EXPECT_EQ(reports.error(1), "Condition \"p_delim[0] == '\"'\" is true. Returned: Vector<String>()");
    EXPECT_EQ(reports.reports()[1].message,
              "The double quotation mark character (\") is not supported as a delimiter for CSV lines.");
    // Both delimiters were refused before any byte was read, so the record is still there for a
    // correct call.
    EXPECT_EQ(in.file.get_position(), 0u);
}

TEST(FileAccessText, StoreCsvLineQuotesWhatNeedsIt) {
    Buffer out(Bytes(32, 0));
    Vector<String> values;
    values.push_back("a");
    values.push_back("b\"c");
    values.push_back("d;e");
    // A lone carriage return does not cause quoting. Only the value with a quote and the one
    // holding the delimiter are wrapped, which makes 19 bytes with the line feed.
    values.push_back("r\rs");
    out.file.store_csv_line(values, ";");
    const std::string expected = "a;\"b\"\"c\";\"d;e\";r\rs\n";
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.begin() + expected.size()), expected);
    EXPECT_EQ(out.file.get_position(), expected.size());

    ReportCounter reports;
    out.file.store_csv_line(values, "");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_delim.length() != 1\" is true.");
    EXPECT_EQ(out.file.get_position(), expected.size());
}

TEST(FileAccessText, PascalStringsCountUtf8Bytes) {
    Buffer out(Bytes(6));
    out.file.store_pascal_string(String::utf8("\xC3\xA9"));
    // The four-byte prefix counts encoded bytes, not characters: the single letter takes two.
    EXPECT_EQ(out.bytes, (Bytes{0x02, 0x00, 0x00, 0x00, 0xC3, 0xA9}));
    out.file.seek(0);
    EXPECT_EQ(out.file.get_pascal_string(), String::utf8("\xC3\xA9"));

    Buffer nul(Bytes{0x03, 0, 0, 0, 'a', 0, 'b'});
    EXPECT_EQ(utf8(nul.file.get_pascal_string()), "a");
    // The text ends at the zero byte, yet all 3 declared bytes are consumed: 4 + 3 = 7. The next
    // read therefore starts after the string.
    EXPECT_EQ(nul.file.get_position(), 7u);
}

TEST(FileAccessText, PascalStringLengthBeyondTheFileIsRefusedBeforeAllocating) {
    // The prefix reads as 0xFFFFFFF0, almost 4 GiB, while two bytes remain.
    Buffer in(Bytes{0xF0, 0xFF, 0xFF, 0xFF, 'a', 'b'});
    ReportCounter reports;
    // Taken after the buffer and the counter are built, so their own allocations do not count.
    const uint64_t alloc_before = Memory::get_alloc_count();
    EXPECT_EQ(utf8(in.file.get_pascal_string()), "");
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(Memory::get_alloc_count(), alloc_before);
    EXPECT_EQ(in.file.get_position(), 4u); // nothing read past the length

    // The boundary case: 3 bytes declared and 2 left is refused just like the huge length.
    Buffer exact(Bytes{0x03, 0, 0, 0, 'a', 'b'});
    EXPECT_EQ(utf8(exact.file.get_pascal_string()), "");
    EXPECT_EQ(reports.count(), 2);
}

TEST(FileAccessText, AsUtf8StringReadsTheRestWholeOrNothing) {
    Buffer in(std::string("\xEF\xBB\xBF"
                          "a\r\nb"));
    // Unlike get_line, this keeps the carriage return. Only the byte order mark is removed.
    EXPECT_EQ(utf8(in.file.get_as_utf8_string()), "a\r\nb");

    ReportCounter reports;
    // From offset 1 only six of the seven bytes remain, so the count read falls short and the
    // result is empty rather than partial.
    in.file.seek(1);
    EXPECT_EQ(utf8(in.file.get_as_utf8_string()), "");
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.reports().back().error, "Condition \"r != len\" is true. Returned: String()");

    // 0xC0 0xAF is an overlong sequence, which UTF-8 forbids. One bad sequence rejects the whole
    // text, including the valid "ok" before it.
    Buffer bad(std::string("ok\xC0\xAFno"));
    EXPECT_EQ(utf8(bad.file.get_as_utf8_string()), "");

    Buffer nul(std::string("front\0back", 10));
    EXPECT_EQ(utf8(nul.file.get_as_utf8_string()), "front");
}

TEST(FileAccessText, StoreStringAndLineWriteUtf8WithoutTerminator) {
    // The 0xAA fill shows where writing stops: a stored terminator would overwrite the fifth byte.
    Buffer out(Bytes(8, 0xAA));
    out.file.store_string("");
    EXPECT_EQ(out.file.get_position(), 0u);
    out.file.store_line(String::utf8("\xC3\xA9t"));
    EXPECT_EQ(out.bytes, (Bytes{0xC3, 0xA9, 't', '\n', 0xAA, 0xAA, 0xAA, 0xAA}));
}

// -- Whole files ----------------------------------------------------------------------------------

TEST_F(FileAccessTest, FileAsArrayGivesTheWholeFileOrNothing) {
    fs.add("/data/f.bin", Bytes{1, 2, 3, 4});
    Vector<uint8_t> data = FileAccess::get_file_as_array("/data/f.bin");
    ASSERT_EQ(data.size(), 4);
    EXPECT_EQ(data[3], 4);

    ReportCounter reports;
    // Unlike open, which fails silently, this call reports a missing file, because an empty array
    // alone could also mean an empty file.
    EXPECT_EQ(FileAccess::get_file_as_array("/data/none.bin").size(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Method failed. Returning: Vector<uint8_t>()");
    EXPECT_EQ(reports.reports()[0].message, "Can't open file from path '/data/none.bin'.");

    // The file claims more bytes than it gives: no tail of stale bytes comes back.
    MemoryFile::extra_reported_length() = 6;
    // Drops the report from the missing file above, so the count below belongs to the short read
    // alone.
    reports.clear();
    EXPECT_EQ(FileAccess::get_file_as_array("/data/f.bin").size(), 0);
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(MemoryFile::live_count(), 0);
}

TEST_F(FileAccessTest, DigestsOfWholeFiles) {
    fs.add("/e", Bytes());
    fs.add("/abc", bytes_of("abc"));
    std::string big(100000, 'z');
    // Changing every seventh byte varies the content, so a block that is skipped, repeated or
    // swapped while hashing is likely to change the digest.
    for (size_t i = 0; i < big.size(); i += 7) {
        big[i] = (char)('a' + i % 26);
    }
    fs.add("/big", bytes_of(big));

    EXPECT_EQ(utf8(FileAccess::get_md5("/e")), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(utf8(FileAccess::get_sha256("/abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Hashing the same text in memory gives the expected value. This works because big holds only
    // letters, so c_str() does not end early at a zero byte.
    EXPECT_EQ(FileAccess::get_md5("/big"), String(big.c_str()).md5_text());
    EXPECT_EQ(FileAccess::get_sha256("/big"), String(big.c_str()).sha256_text());

    ReportCounter reports;
    EXPECT_EQ(utf8(FileAccess::get_md5("/none")), "");
    EXPECT_EQ(utf8(FileAccess::get_sha256("/none")), "");
    // For the digests an unreadable file means an empty string without a report, so callers must
    // check for it.
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(MemoryFile::live_count(), 0);
}

} // namespace
