// The script-facing File and Directory objects over the host file layer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/object/class_db.h"
#include "tests/drivers/unix/unix_file_layer.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The string is copied while the temporary from utf8() is still alive. Returning the pointer
// itself would leave it dangling.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

// Methods are called by name with Variant arguments, as a script calls them, so the binding,
// argument conversion and default values are exercised too. The array holds pointers into p_args,
// which outlives the call. A failed dispatch is recorded under the method's name, separately from
// any error code the method returns.
Variant call(Object *p_object, const char *p_method, std::initializer_list<Variant> p_args = {}) {
    std::vector<const Variant *> args;
    for (const Variant &arg : p_args) {
        args.push_back(&arg);
    }
    Variant::CallError error;
    const Variant ret = p_object->call(p_method, args.data(), (int)args.size(), error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_OK) << p_method;
    return ret;
}

int error_of(const Variant &p_value) {
    return (int)p_value;
}

class CoreBindFilesTest : public UnixFileLayerTest {
protected:
    Ref<_File> file;
    void SetUp() override {
        UnixFileLayerTest::SetUp();
        // Created by its registered name through ClassDB. If that fails, the ASSERT in SetUp keeps
        // the test body from running on a null object.
        file = Ref<_File>(Variant(ClassDB::instance("_File")));
        ASSERT_TRUE(file.is_valid());
    }
};

TEST_F(CoreBindFilesTest, WritesAndReadsTypedValues) {
    ASSERT_EQ(error_of(call(file.ptr(), "open", {"user://data.bin", _File::WRITE})), OK);
    EXPECT_TRUE(call(file.ptr(), "is_open").booleanize());
    call(file.ptr(), "store_8", {0x1FF}); // cut to 8 bits
    // Stored little-endian as the bytes 02 01 at offsets 1 and 2, right after the single byte from
    // store_8. The endian check further down depends on that position.
    call(file.ptr(), "store_16", {0x0102});
    call(file.ptr(), "store_32", {0xDEADBEEF});
    call(file.ptr(), "store_double", {2.5});
    call(file.ptr(), "store_pascal_string", {"pascal"});
    call(file.ptr(), "store_line", {"line one"});
    Array value;
    (void)value.push_back(1);
    (void)value.push_back("two");
    call(file.ptr(), "store_var", {value});
    call(file.ptr(), "close");
    EXPECT_TRUE(tree.exists("user/data.bin"));

    ASSERT_EQ(error_of(call(file.ptr(), "open", {"user://data.bin", _File::READ})), OK);
    // The plain numbers carry no type in the file, so the reads have to follow the writes in order
    // and width.
    EXPECT_EQ((int)call(file.ptr(), "get_8"), 0xFF);
    EXPECT_EQ((int)call(file.ptr(), "get_16"), 0x0102);
    // Compared as 64 bits because 0xDEADBEEF is above the largest 32-bit signed value.
    EXPECT_EQ((int64_t)call(file.ptr(), "get_32"), 0xDEADBEEFLL);
    EXPECT_EQ((double)call(file.ptr(), "get_double"), 2.5);
    EXPECT_EQ(text(call(file.ptr(), "get_pascal_string")), "pascal");
    EXPECT_EQ(text(call(file.ptr(), "get_line")), "line one");
    EXPECT_EQ(call(file.ptr(), "get_var"), Variant(value));
    // The stored values end exactly at the end of the file, so asking for 10 more bytes gives an
    // empty buffer and the end is then reported.
    EXPECT_EQ(call(file.ptr(), "get_buffer", {10}).operator PoolByteArray().size(), 0);
    EXPECT_TRUE(call(file.ptr(), "eof_reached").booleanize());

    // Big-endian reading follows the setting, which outlives the open file.
    call(file.ptr(), "set_endian_swap", {true});
    // Offset 1 skips the first byte, and the bytes 02 01 read in big-endian order make 0x0201.
    call(file.ptr(), "seek", {1});
    EXPECT_EQ((int)call(file.ptr(), "get_16"), 0x0201);
    EXPECT_TRUE(file->get("endian_swap").booleanize());
    call(file.ptr(), "close");

    EXPECT_TRUE(call(file.ptr(), "file_exists", {"user://data.bin"}).booleanize());
    EXPECT_FALSE(call(file.ptr(), "file_exists", {"user://nothing"}).booleanize());
    EXPECT_EQ(text(call(file.ptr(), "get_md5", {"user://nothing"})), "");
    EXPECT_EQ(text(call(file.ptr(), "get_md5", {host("user/data.bin")})).size(), 32u);
    EXPECT_GT((int64_t)call(file.ptr(), "get_modified_time", {"user://data.bin"}), 0);
}

TEST_F(CoreBindFilesTest, ClosedFilesAndBadArgumentsAreReported) {
    ReportCounter reports;
    // Closing a file that was never opened is silent, and get_error answers with a code instead of
    // a report. The other methods tried below do report.
    call(file.ptr(), "close");
    EXPECT_EQ(error_of(call(file.ptr(), "get_error")), ERR_UNCONFIGURED);
    EXPECT_EQ(reports.count(), 0);

    EXPECT_EQ((int)call(file.ptr(), "get_8"), 0);
    // Reports are expected to carry the name of the called method, the condition and the value
    // returned in place of a result, so a script author can find the faulty call.
    EXPECT_EQ(reports.last().function, "get_8");
    EXPECT_EQ(reports.last().error, "Condition \"!f\" is true. Returned: 0");
    EXPECT_EQ(reports.last().message, "File must be opened before use.");
    call(file.ptr(), "flush");
    EXPECT_EQ(reports.last().message, "File must be opened before flushing.");
    EXPECT_EQ(call(file.ptr(), "get_var").get_type(), Variant::NIL);
    EXPECT_EQ(reports.last().error, "Condition \"!f\" is true. Returned: Variant()");

    tree.write("project/text.txt", "abcdef");
    ASSERT_EQ(error_of(call(file.ptr(), "open", {"res://text.txt", _File::READ})), OK);
    reports.clear();
    EXPECT_EQ(call(file.ptr(), "get_buffer", {-1}).operator PoolByteArray().size(), 0);
    EXPECT_EQ(reports.last().message, "Length of buffer cannot be smaller than 0.");
    // 2^31 is one above the largest 32-bit signed value. The cast keeps the shift in 64 bits, and
    // the method must see the full 2147483648 instead of a wrapped negative number; the failed
    // resize then returns an empty buffer.
    EXPECT_EQ(call(file.ptr(), "get_buffer", {(int64_t)1 << 31}).operator PoolByteArray().size(), 0);
    EXPECT_EQ(reports.last().message, "Can't resize data to 2147483648 elements.");
    EXPECT_EQ(reports.last().error, "Condition \"err != OK\" is true. Returned: data");
    // The refused seek to -1 leaves the position at 3. get_as_text returns the whole text from the
    // start yet puts the position back, so the next read of 10 bytes gets only the 3 that remain.
    call(file.ptr(), "seek", {3});
    call(file.ptr(), "seek", {-1});
    EXPECT_EQ(reports.last().message, "Seek position must be a positive integer.");
    EXPECT_EQ((int)call(file.ptr(), "get_position"), 3);
    EXPECT_EQ(text(call(file.ptr(), "get_as_text")), "abcdef");
    EXPECT_EQ((int)call(file.ptr(), "get_position"), 3);
    EXPECT_EQ(call(file.ptr(), "get_buffer", {10}).operator PoolByteArray().size(), 3);

    // Reading a file outside res:// and user:// goes through the file system's own rules.
    EXPECT_EQ(error_of(call(file.ptr(), "open", {host("project/text.txt"), _File::READ})), OK);
    EXPECT_NE(error_of(call(file.ptr(), "open", {host("missing/x.txt"), _File::READ})), OK);
    // A plain open that fails leaves the object closed, even though project/text.txt was open
    // before it. The unsupported mode tried in CompressedAndEncryptedFiles behaves differently and
    // keeps the earlier file.
    EXPECT_FALSE(file->is_open());
}

TEST_F(CoreBindFilesTest, AStoredValueLongerThanTheFileIsRefusedBeforeAnythingIsAllocated) {
    // 12 bytes: a length of almost 2 GiB, then 8 bytes.
    tree.write("project/var.bin", std::string("\xF0\xFF\xFF\x7F", 4) + std::string(8, '\x02'));
    ASSERT_EQ(error_of(call(file.ptr(), "open", {"res://var.bin", _File::READ})), OK);
    ReportCounter reports;
    EXPECT_EQ(call(file.ptr(), "get_var").get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "get_var");
    // The bytes F0 FF FF 7F are little-endian 0x7FFFFFF0, which is 2147483632. The length is
    // compared with the 8 bytes left after it, so the refusal needs no buffer of that size.
    EXPECT_EQ(reports.last().message, "Variable length 2147483632 runs past the end of the file (8 bytes left).");
    EXPECT_EQ((int)call(file.ptr(), "get_position"), 4); // the bytes after the length are not read
}

TEST_F(CoreBindFilesTest, CompressedAndEncryptedFiles) {
    ASSERT_EQ(error_of(call(file.ptr(), "open_compressed", {"user://c.bin", _File::WRITE, _File::COMPRESSION_ZSTD})),
              OK);
    call(file.ptr(), "store_string", {"compressed text"});
    call(file.ptr(), "close");
    // The file opens with the marker XCPF, not with the stored text, so the data did go through
    // the compressed format.
    EXPECT_EQ(tree.read("user/c.bin").substr(0, 4), "XCPF");
    ASSERT_EQ(error_of(call(file.ptr(), "open_compressed", {"user://c.bin", _File::READ, _File::COMPRESSION_ZSTD})),
              OK);
    EXPECT_EQ(text(call(file.ptr(), "get_as_text")), "compressed text");
    call(file.ptr(), "close");
    // A compressed file being written refuses reads; the script gets no bytes, not a buffer of
    // whatever the allocation held.
    ASSERT_EQ(error_of(call(file.ptr(), "open_compressed", {"user://c2.bin", _File::WRITE, _File::COMPRESSION_ZSTD})),
              OK);
    {
        ReportCounter reports;
        EXPECT_EQ(PoolByteArray(call(file.ptr(), "get_buffer", {16})).size(), 0);
        EXPECT_EQ(reports.count(), 1);
    }
    call(file.ptr(), "close");
    ASSERT_EQ(error_of(call(file.ptr(), "open_compressed", {"user://c.bin", _File::READ, _File::COMPRESSION_ZSTD})),
              OK);
    // A refused open keeps the file held before.
    EXPECT_EQ(error_of(call(file.ptr(), "open_compressed", {"user://c.bin", _File::READ_WRITE})), ERR_UNAVAILABLE);
    // The file still held is c.bin from the successful open above, and the close below belongs to
    // it.
    EXPECT_TRUE(file->is_open());
    call(file.ptr(), "close");

    PoolByteArray key;
    ASSERT_EQ(key.resize(32), OK);
    ASSERT_EQ(error_of(call(file.ptr(), "open_encrypted", {"user://e.bin", _File::WRITE, key})), OK);
    call(file.ptr(), "store_line", {"secret"});
    call(file.ptr(), "close");
    ASSERT_EQ(error_of(call(file.ptr(), "open_encrypted", {"user://e.bin", _File::READ, key})), OK);
    EXPECT_EQ(text(call(file.ptr(), "get_line")), "secret");
    call(file.ptr(), "close");

    PoolByteArray short_key;
    // Half the length of the 32-byte key used above. It has to be refused as a bad parameter, and
    // since the object was closed beforehand, nothing may be open afterwards.
    ASSERT_EQ(short_key.resize(16), OK);
    EXPECT_EQ(error_of(call(file.ptr(), "open_encrypted", {"user://e.bin", _File::READ, short_key})),
              ERR_INVALID_PARAMETER);
    EXPECT_FALSE(file->is_open());

    ASSERT_EQ(error_of(call(file.ptr(), "open_encrypted_with_pass", {"user://p.bin", _File::WRITE, "pw"})), OK);
    call(file.ptr(), "store_string", {"with password"});
    call(file.ptr(), "close");
    ASSERT_EQ(error_of(call(file.ptr(), "open_encrypted_with_pass", {"user://p.bin", _File::READ, "pw"})), OK);
    EXPECT_EQ(text(call(file.ptr(), "get_as_text")), "with password");
}

TEST_F(CoreBindFilesTest, DirectoriesListCreateRenameAndRemove) {
    tree.write("project/a.txt", "a");
    tree.write("project/.hidden", "h");
    tree.mkdir("project/sub");
    Ref<_Directory> dir = Ref<_Directory>(Variant(ClassDB::instance("_Directory")));
    ASSERT_TRUE(dir.is_valid());

    // get_next marks the end of the listing with an empty string. Names are sorted because the
    // file system promises no order, and a dot sorts before letters, which gives the order of the
    // expected lists.
    auto listing = [&](bool p_skip_dots, bool p_skip_hidden) {
        std::vector<std::string> names;
        EXPECT_EQ(error_of(call(dir.ptr(), "list_dir_begin", {p_skip_dots, p_skip_hidden})), OK);
        for (String name = call(dir.ptr(), "get_next"); !name.empty(); name = call(dir.ptr(), "get_next")) {
            names.push_back(text(name));
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    // A new object lists res:// without open.
    EXPECT_EQ(listing(false, false), (std::vector<std::string>{".", "..", ".hidden", "a.txt", "sub"}));
    EXPECT_EQ(listing(true, false), (std::vector<std::string>{".hidden", "a.txt", "sub"}));
    // The two flags are independent: skipping hidden entries drops .hidden but keeps . and ..,
    // which only the first flag removes.
    EXPECT_EQ(listing(false, true), (std::vector<std::string>{".", "..", "a.txt", "sub"}));

    // Absolute paths use an object of their own kind; the held one stays in res://.
    EXPECT_EQ(error_of(call(dir.ptr(), "make_dir", {"user://made"})), OK);
    EXPECT_TRUE(tree.exists("user/made"));
    EXPECT_EQ(text(call(dir.ptr(), "get_current_dir")), "res://");
    EXPECT_EQ(error_of(call(dir.ptr(), "make_dir", {"rel"})), OK);
    EXPECT_TRUE(tree.exists("project/rel"));
    EXPECT_TRUE(call(dir.ptr(), "dir_exists", {"user://made"}).booleanize());
    EXPECT_TRUE(call(dir.ptr(), "file_exists", {"a.txt"}).booleanize());
    EXPECT_EQ(error_of(call(dir.ptr(), "make_dir_recursive", {"user://x/y/z"})), OK);
    EXPECT_TRUE(tree.exists("user/x/y/z"));

    ReportCounter reports;
    EXPECT_EQ(error_of(call(dir.ptr(), "open", {"res://nothing"})), ERR_INVALID_PARAMETER);
    EXPECT_EQ(text(call(dir.ptr(), "get_current_dir")), "res://");
    // Two different refusals: .. is rejected as a path before any lookup matters, while a
    // well-formed source that is missing gives ERR_DOES_NOT_EXIST.
    EXPECT_EQ(error_of(call(dir.ptr(), "rename", {"..", "x"})), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.last().message, "Invalid path to rename.");
    EXPECT_EQ(error_of(call(dir.ptr(), "rename", {"user://none", "user://x"})), ERR_DOES_NOT_EXIST);
    EXPECT_EQ(reports.last().message, "File or directory does not exist.");

    EXPECT_EQ(error_of(call(dir.ptr(), "rename", {"a.txt", "b.txt"})), OK);
    EXPECT_TRUE(tree.exists("project/b.txt"));
    EXPECT_EQ(error_of(call(dir.ptr(), "copy", {"res://b.txt", "user://copy.txt"})), OK);
    EXPECT_EQ(tree.read("user/copy.txt"), "a");
    EXPECT_EQ(error_of(call(dir.ptr(), "remove", {"user://copy.txt"})), OK);
    EXPECT_FALSE(tree.exists("user/copy.txt"));
    // Free space differs from machine to machine, so only a property of the number is checked: it
    // comes as a multiple of 1024.
    EXPECT_EQ((int64_t)call(dir.ptr(), "get_space_left") % 1024, 0);

    // A successful open does move the object, in contrast to the failed one above and to the
    // absolute paths used in between.
    EXPECT_EQ(error_of(call(dir.ptr(), "open", {"user://"})), OK);
    EXPECT_EQ(text(call(dir.ptr(), "get_current_dir")), "user://");
}

} // namespace
