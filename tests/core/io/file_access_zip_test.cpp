#include "core/io/file_access_zip.h"

#include <gtest/gtest.h>

#include <minizip/zip.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/dir_access.h"
#include "core/string/print_string.h"
#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

// -- Building archives ----------------------------------------------------------------------------
// minizip's writer, with its output kept in memory.

struct Sink {
    Bytes data;
    uint64_t pos = 0;
};

// Hands the opaque pointer back as the stream, which is how the other callbacks come to receive
// the Sink in p_stream. The mode is ignored, so opening neither clears nor truncates the data.
voidpf sink_open(voidpf p_opaque, const void * /*name*/, int /*mode*/) {
    return p_opaque;
}
uLong sink_read(voidpf /*opaque*/, voidpf p_stream, void *p_buf, uLong p_size) {
    Sink *s = (Sink *)p_stream;
    // A seek may have left pos beyond the data, and the unsigned subtraction would then wrap to a
    // huge count, so that case gives 0 bytes.
    const uint64_t left = s->pos < s->data.size() ? s->data.size() - s->pos : 0;
    const uLong n = p_size < left ? p_size : (uLong)left;
    memcpy(p_buf, s->data.data() + s->pos, n);
    s->pos += n;
    return n;
}
uLong sink_write(voidpf /*opaque*/, voidpf p_stream, const void *p_buf, uLong p_size) {
    Sink *s = (Sink *)p_stream;
    // Grows the data only when the write reaches past its end. minizip goes back to fill in an
    // entry's checksum and sizes once they are known: with 100 bytes held, 4 bytes at position 14
    // replace 14 to 17 and the length stays 100.
    if (s->pos + p_size > s->data.size()) {
        s->data.resize(s->pos + p_size);
    }
    memcpy(s->data.data() + s->pos, p_buf, p_size);
    s->pos += p_size;
    return p_size;
}
ZPOS64_T sink_tell(voidpf /*opaque*/, voidpf p_stream) {
    return ((Sink *)p_stream)->pos;
}
long sink_seek(voidpf /*opaque*/, voidpf p_stream, ZPOS64_T p_offset, int p_origin) {
    Sink *s = (Sink *)p_stream;
    // An offset from the current position or the end is added in unsigned arithmetic, and the
    // result is not limited to the data. If it lies past the end, the next write resizes over the
    // gap.
    const uint64_t base = p_origin == ZLIB_FILEFUNC_SEEK_CUR   ? s->pos
                          : p_origin == ZLIB_FILEFUNC_SEEK_END ? s->data.size()
                                                               : 0;
    s->pos = base + p_offset;
    return 0;
}
int sink_close(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;
}
int sink_error(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;
}

// One archive entry. With deflate false the bytes are stored as they are. A name ending in a
// slash, with no data, makes a directory entry.
struct Item {
    std::string name;
    Bytes data;
    bool deflate = false;
};

Bytes build_zip(const std::vector<Item> &p_items) {
    Sink sink;
    // The members are positional: open, read, write, tell, seek, close, error, and last the opaque
    // pointer that sink_open returns as the stream. The sink must outlive zipClose, as minizip
    // writes to it until then.
    zlib_filefunc64_def io = {sink_open, sink_read, sink_write, sink_tell, sink_seek, sink_close, sink_error, &sink};
    zipFile zf = zipOpen2_64("memory", APPEND_STATUS_CREATE, nullptr, &io);
    EXPECT_NE(zf, nullptr);
    for (const Item &item : p_items) {
        zip_fileinfo info = {};
        EXPECT_EQ(zipOpenNewFileInZip64(zf, item.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                        item.deflate ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0),
                  ZIP_OK);
        // An empty vector may have a null data pointer, so nothing is written for it; the entry is
        // still opened and closed and so appears in the archive with size 0.
        if (!item.data.empty()) {
            EXPECT_EQ(zipWriteInFileInZip(zf, item.data.data(), (unsigned)item.data.size()), ZIP_OK);
        }
        EXPECT_EQ(zipCloseFileInZip(zf), ZIP_OK);
    }
    // The central directory is written here, so the sink holds a complete archive only after this
    // call.
    EXPECT_EQ(zipClose(zf, nullptr), ZIP_OK);
    return sink.data;
}

// Bytes that compress, but not to nothing.
Bytes noise(size_t p_size, uint32_t p_seed) {
    Bytes out(p_size);
    uint32_t x = p_seed;
    for (size_t i = 0; i < p_size; i++) {
        // The unsigned product wraps modulo 2^32, so a seed gives the same bytes on every run. The
        // output uses the higher bits, as the low bits of such a generator repeat quickly. Seed 7
        // first gives x = 3429651764, x >> 16 = 52332, 52332 % 8 = 4, hence 'e'. Eight possible
        // letters carry 3 bits each, so 70000 bytes deflate to no less than about 26 KB.
        x = x * 1103515245u + 12345u;
        out[i] = (uint8_t)('a' + (x >> 16) % 8);
    }
    return out;
}

// Offsets of every occurrence of a four-byte record signature.
std::vector<size_t> find_signature(const Bytes &p_zip, uint32_t p_signature) {
    std::vector<size_t> at;
    // Adding 4 to i, instead of taking 4 from the size, keeps inputs shorter than four bytes from
    // wrapping the unsigned limit.
    for (size_t i = 0; i + 4 <= p_zip.size(); i++) {
        // Zip numbers are little-endian. The top byte is cast before the shift because it would
        // otherwise be shifted into the sign bit of an int. Bytes inside entry data can match as
        // well, so the callers check the number of hits before using an offset.
        uint32_t v = p_zip[i] | p_zip[i + 1] << 8 | p_zip[i + 2] << 16 | (uint32_t)p_zip[i + 3] << 24;
        if (v == p_signature) {
            at.push_back(i);
        }
    }
    return at;
}
// Starts the header in front of each entry's data; in the archive its bytes are 50 4B 03 04. The
// central record below starts each entry's line in the directory at the end, which repeats the
// name and points back to the header.
const uint32_t LOCAL_HEADER = 0x04034b50;
const uint32_t CENTRAL_RECORD = 0x02014b50;

std::string utf8(const String &p_string) {
    return p_string.utf8().get_data();
}

Bytes read_all(const String &p_path) {
    Vector<uint8_t> data = FileAccess::get_file_as_array(p_path);
    return Bytes(data.ptr(), data.ptr() + data.size());
}

Bytes read_bytes(FileAccess *p_file, uint64_t p_length) {
    Bytes out(p_length);
    const uint64_t got = p_file->get_buffer(out.data(), p_length);
    // Errors come back as negative codes turned unsigned, such as -1 becoming 2^64 - 1. They are
    // larger than the length asked for, so a failed read yields an empty result instead of a huge
    // resize.
    out.resize(got <= p_length ? got : 0);
    return out;
}

// A memory file system and a registry with both readers, as start-up makes them.
class ZipTest : public ::testing::Test {
protected:
    MemoryFileSystem fs;
    // Owned by the fixture. A test that deletes the registry itself must set this to null, or
    // TearDown would delete it a second time.
    PackedData *packs = nullptr;

    void SetUp() override {
        packs = memnew(PackedData);
        packs->add_pack_source(memnew(PackedSourcePCK));
        // The registry takes over both sources and deletes them with itself, so the fixture keeps
        // no pointer to the zip reader and asks for the singleton anew in each test.
        packs->add_pack_source(ZipArchive::get_singleton());
    }
    void TearDown() override {
        if (packs) {
            memdelete(packs);
        }
        EXPECT_EQ(PackedData::get_singleton(), nullptr);
        // Handles opened in a test body are closed when its locals go out of scope, which is
        // before this runs. A count above 0 therefore means that some archive or entry handle was
        // leaked.
        EXPECT_EQ(MemoryFile::live_count(), 0);
    }

    const Bytes big = noise(70000, 7); // several of minizip's 16 KiB input blocks when deflated
    // Copies big, so it must be declared after it: members are initialised in order of
    // declaration. The order of the entries matters too, since tests damage the first and the
    // second one by index.
    const std::vector<Item> sample = {
        {"a.txt", bytes_of("hello"), false},
        {"dir/b.bin", big, true},
        {"dir/sub/", {}, false},
        {"dir/c.txt", bytes_of("stored"), false},
    };
};

// -- Mounting -------------------------------------------------------------------------------------

TEST_F(ZipTest, MountedArchiveServesEveryEntryUnderRes) {
    fs.add("/data.zip", build_zip(sample));
    ReportCounter reports;
    ASSERT_TRUE(packs->add_pack("/data.zip", true, 0));

    EXPECT_EQ(read_all("res://a.txt"), bytes_of("hello"));
    EXPECT_EQ(read_all("res://dir/b.bin"), big);
    EXPECT_EQ(read_all("res://dir/c.txt"), bytes_of("stored"));

    // A directory entry makes the directory and no file.
    DirAccess *da = packs->try_open_directory("res://dir");
    ASSERT_NE(da, nullptr);
    ASSERT_EQ(da->list_dir_begin(), OK);
    std::vector<std::string> listed;
    for (String name = da->get_next(); !name.empty(); name = da->get_next()) {
        listed.push_back(utf8(name) + (da->current_is_dir() ? "/" : ""));
    }
    memdelete(da);
    // The archive holds b.bin before dir/sub/, yet sub/ is expected first: directories are listed
    // ahead of files. The comparison also shows that no entry for the directory itself or its
    // parent is listed.
    EXPECT_EQ(listed, (std::vector<std::string>{"sub/", "b.bin", "c.txt"}));
    EXPECT_TRUE(packs->has_directory("res://dir/sub"));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(ZipTest, ExtensionDecidesAndOffsetsAreRefused) {
    const Bytes zip = build_zip(sample);
    struct Case {
        const char *path;
        bool mounts;
    };
    // The bytes are the same in every case, so only the name can decide. Letter case is ignored,
    // "pcz" counts like "zip", and only the last extension is looked at, which rules out
    // "/data.zip.bak". A refusal for the name alone is silent.
    const Case cases[] = {{"/data.ZIP", true}, {"/data.Pcz", true}, {"/data.zip.bak", false}, {"/data", false}};
    for (const Case &c : cases) {
        fs.add(c.path, zip);
        ReportCounter reports;
        EXPECT_EQ(packs->add_pack(c.path, true, 0), c.mounts) << c.path;
        EXPECT_EQ(reports.count(), 0) << c.path;
    }

    ReportCounter reports;
    ZipArchive *zip_reader = ZipArchive::get_singleton();
    // This path has just mounted with offset 0, so the offset is the only reason left to refuse
    // it. The reader is asked directly, without the registry trying its other source.
    EXPECT_FALSE(zip_reader->try_open_pack("/data.ZIP", true, 16));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "try_open_pack");
    EXPECT_EQ(reports.last().file, "core/io/file_access_zip.cpp");
    EXPECT_EQ(reports.last().error, "Condition \"p_offset != 0\" is true. Returned: false");
    EXPECT_EQ(reports.last().message,
              "Invalid PCK data. Note that loading files with a non-zero offset isn't supported with ZIP archives.");
}

TEST_F(ZipTest, UnreadableArchivesAreReported) {
    // This file opens, but no zip directory is found in it, so the one report comes from the
    // reader. The absent file further down adds an earlier report from the callback that could not
    // open it.
    fs.add("/junk.zip", bytes_of("this is not an archive, only text that is long enough to search"));
    ReportCounter reports;
    EXPECT_FALSE(packs->add_pack("/junk.zip", true, 0));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!zfile\" is true. Returned: false");

    reports.clear();
    EXPECT_FALSE(packs->add_pack("/missing.zip", true, 0));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].function, "vexel_open");
    EXPECT_EQ(reports.error(0), "Condition \"!f\" is true. Returned: nullptr");
    EXPECT_EQ(reports.error(1), "Condition \"!zfile\" is true. Returned: false");
}

TEST_F(ZipTest, ArchiveInsideAPackIsReadThroughIt) {
    const Bytes zip = build_zip(sample);
    // A ".pck" pack holding the archive as res://inner.zip.
    Bytes pck;
    // Appends the lowest p_bytes bytes of the value, least significant first: put(1, 4) adds 01 00
    // 00 00.
    auto put = [&pck](uint64_t p_value, int p_bytes) {
        for (int i = 0; i < p_bytes; i++) {
            pck.push_back((uint8_t)(p_value >> (8 * i)));
        }
    };
    const std::string inner = "res://inner.zip";
    put(0x43505856, 4);
    put(1, 4), put(3, 4), put(5, 4), put(0, 4);
    pck.insert(pck.end(), 64, 0);
    put(1, 4);
    put(inner.size(), 4);
    pck.insert(pck.end(), inner.begin(), inner.end());
    // The offset of the archive inside the pack. When this is evaluated, 107 bytes are written;
    // still to come are this offset (8), the size (8) and 16 more bytes, so the data begins at
    // 139. A field added after this point has to be added to the sum as well.
    put(pck.size() + 8 + 8 + 16, 8);
    put(zip.size(), 8);
    pck.insert(pck.end(), 16, 0);
    pck.insert(pck.end(), zip.begin(), zip.end());
    fs.add("/outer.pck", pck);

    ReportCounter reports;
    ASSERT_TRUE(packs->add_pack("/outer.pck", true, 0));
    ASSERT_TRUE(packs->add_pack("res://inner.zip", true, 0));
    EXPECT_EQ(read_all("res://dir/b.bin"), big);
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(ZipTest, SameNameInTwoArchivesFollowsTheReplaceFlag) {
    fs.add("/first.zip", build_zip({{"same.txt", bytes_of("first"), false}}));
    // own.txt shows that losing one name does not keep the rest of an archive from being mounted.
    // The contents differ between the archives, so each read tells which one served it.
    fs.add("/second.zip", build_zip({{"same.txt", bytes_of("second"), true}, {"own.txt", bytes_of("own"), false}}));
    fs.add("/third.zip", build_zip({{"same.txt", bytes_of("third"), false}}));
    ReportCounter reports;

    // Without the flag the earlier archive keeps the name, for the registry and the reader alike.
    ASSERT_TRUE(packs->add_pack("/first.zip", false, 0));
    ASSERT_TRUE(packs->add_pack("/second.zip", false, 0));
    EXPECT_EQ(read_all("res://same.txt"), bytes_of("first"));
    EXPECT_EQ(read_all("res://own.txt"), bytes_of("own"));

    // With it the later one takes the name over.
    ASSERT_TRUE(packs->add_pack("/third.zip", true, 0));
    EXPECT_EQ(read_all("res://same.txt"), bytes_of("third"));
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(ZipTest, EntryNamesAreTakenWholeAndMustBeUTF8) {
    const std::string long_name = "dir/" + std::string(300, 'n') + ".txt";
    // The long name is 4 + 300 + 4 = 308 bytes and has to come through uncut. C0 80 is an overlong
    // form of the zero character, which UTF-8 forbids. The entry after it proves that the walk
    // skips the bad name and goes on; entries are numbered from 0, so the bad one is reported as
    // 1.
    fs.add("/names.zip", build_zip({{long_name, bytes_of("long"), false},
                                    {"bad\xC0\x80.txt", bytes_of("bad"), false},
                                    {"after.txt", bytes_of("after"), false}}));
    const bool printing = _print_line_enabled;
    _print_line_enabled = false; // the decoder's own line about the bad name
    ReportCounter reports;
    // An expectation that does not leave the test on failure, so the global print switch is still
    // restored on the next line.
    EXPECT_TRUE(packs->add_pack("/names.zip", true, 0));
    _print_line_enabled = printing;

    EXPECT_EQ(read_all(String("res://") + long_name.c_str()), bytes_of("long"));
    EXPECT_EQ(read_all("res://after.txt"), bytes_of("after"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"bad_name\" is true. Continuing.");
    EXPECT_EQ(reports.last().message, "Zip archive '/names.zip': entry 1 has a name that is not valid UTF-8.");
}

TEST_F(ZipTest, DamagedDirectoryRecordEndsTheWalkOnce) {
    Bytes zip = build_zip(sample);
    const std::vector<size_t> records = find_signature(zip, CENTRAL_RECORD);
    // Also catches a signature that happens to turn up inside compressed data, which would shift
    // the index used below.
    ASSERT_EQ(records.size(), sample.size());
    zip[records[1]] ^= 0xFF; // every entry from the second on is out of reach
    fs.add("/damaged.zip", zip);

    ReportCounter reports;
    // Mounting still succeeds with what was read before the damage. Three of the four entries are
    // lost, but the walk stops at the first of them, so there is one report and not three.
    EXPECT_TRUE(packs->add_pack("/damaged.zip", true, 0));
    EXPECT_EQ(read_all("res://a.txt"), bytes_of("hello"));
    EXPECT_FALSE(packs->has_path("res://dir/b.bin"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"err != (0)\" is true. Breaking.");
    EXPECT_EQ(reports.last().message,
              "Zip archive '/damaged.zip': entry 1 cannot be found; the entries from there on are not mounted.");
}

// -- Reading --------------------------------------------------------------------------------------

TEST_F(ZipTest, ReadsStopAtTheEntryEnd) {
    fs.add("/data.zip", build_zip(sample));
    ASSERT_TRUE(packs->add_pack("/data.zip", true, 0));
    ReportCounter reports;
    // One deflated and one stored entry, as both kinds have to show the same end behaviour.
    for (const char *path : {"res://dir/b.bin", "res://dir/c.txt"}) {
        FileAccessRef f = FileAccess::open(path, FileAccess::READ);
        ASSERT_TRUE(f) << path;
        const uint64_t len = f->get_len();
        // Taking exactly the entry's length does not set the end state. It is set by the first
        // read that comes up short, as the one for 10 more bytes below does, and it is not
        // reported as an error.
        EXPECT_EQ(read_bytes(f, len).size(), len) << path;
        EXPECT_FALSE(f->eof_reached()) << path;
        EXPECT_EQ(f->get_position(), len);
        EXPECT_EQ(read_bytes(f, 10).size(), 0u) << path;
        EXPECT_TRUE(f->eof_reached()) << path;
        EXPECT_EQ(f->get_error(), ERR_FILE_EOF);
        EXPECT_EQ(f->get_8(), 0);

        // A read that asks for more than is left gets the rest and reaches the end.
        f->seek(len - 3);
        EXPECT_FALSE(f->eof_reached()) << path;
        EXPECT_EQ(read_bytes(f, 100).size(), 3u) << path;
        EXPECT_TRUE(f->eof_reached()) << path;
    }
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(ZipTest, SeekingGivesTheSameBytesBothWays) {
    // Both entries hold the same bytes, so the same expectations serve for the deflated and the
    // stored one.
    fs.add("/data.zip", build_zip({{"deflated.bin", big, true}, {"stored.bin", big, false}}));
    ASSERT_TRUE(packs->add_pack("/data.zip", true, 0));
    ReportCounter reports;
    for (const char *path : {"res://deflated.bin", "res://stored.bin"}) {
        FileAccessRef f = FileAccess::open(path, FileAccess::READ);
        ASSERT_TRUE(f) << path;
        const Bytes first = read_bytes(f, 40000);
        ASSERT_EQ(first, Bytes(big.begin(), big.begin() + 40000)) << path;

        f->seek(123); // back: decompression starts over
        EXPECT_EQ(f->get_position(), 123u);
        EXPECT_EQ(read_bytes(f, 1000), Bytes(big.begin() + 123, big.begin() + 1123)) << path;

        f->seek(60001); // forward past many steps of the skip buffer
        EXPECT_EQ(f->get_8(), big[60001]) << path;

        f->seek_end(-5);
        EXPECT_EQ(read_bytes(f, 5), Bytes(big.end() - 5, big.end())) << path;

        // Unlike a read that stops exactly at the end, a seek beyond it sets the end state at
        // once: asking for 70010 leaves the position at 70000.
        f->seek(big.size() + 10); // past the end: the position stops there
        EXPECT_EQ(f->get_position(), big.size());
        EXPECT_TRUE(f->eof_reached());
        f->seek(0); // and a seek back leaves the end state
        EXPECT_FALSE(f->eof_reached());
        EXPECT_EQ(f->get_8(), big[0]);
    }
    EXPECT_EQ(reports.count(), 0);
}

TEST_F(ZipTest, CorruptCompressedDataIsAReadError) {
    Bytes zip = build_zip({{"broken.bin", big, true}});
    const std::vector<size_t> local = find_signature(zip, LOCAL_HEADER);
    ASSERT_EQ(local.size(), 1u);
    // A local header has 30 fixed bytes, with the name length at 26 and the extra field length at
    // 28, both two bytes little-endian. The data follows name and extra field: "broken.bin" with
    // no extra field gives 0 + 30 + 10 = 40.
    const size_t data_at =
        local[0] + 30 + (zip[local[0] + 26] | zip[local[0] + 27] << 8) + (zip[local[0] + 28] | zip[local[0] + 29] << 8);
    // Inflate reads bits from the low end: 0x07 is binary 111, so the first bit marks the last
    // block and the next two give type 3, which deflate does not define. Mounting and opening
    // still succeed, as the damage only shows once data is inflated.
    zip[data_at] = 0x07; // a final block of the reserved type
    fs.add("/data.zip", zip);
    ASSERT_TRUE(packs->add_pack("/data.zip", true, 0));

    FileAccessRef f = FileAccess::open("res://broken.bin", FileAccess::READ);
    ASSERT_TRUE(f);
    ReportCounter reports;
    uint8_t buffer[16];
    // The negative zlib code travels through the unsigned return type, so it has to be cast back
    // to a signed type before comparing.
    EXPECT_EQ((int64_t)f->get_buffer(buffer, sizeof(buffer)), Z_DATA_ERROR);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "get_buffer");
    EXPECT_EQ(reports.error(0), "Condition \"read < 0\" is true. Returned: read");
}

TEST_F(ZipTest, OpenEntryOutlivesTheRegistry) {
    fs.add("/data.zip", build_zip(sample));
    ASSERT_TRUE(packs->add_pack("/data.zip", true, 0));
    FileAccessRef f = FileAccess::open("res://dir/b.bin", FileAccess::READ);
    ASSERT_TRUE(f);
    memdelete(packs); // deletes the zip reader too
    packs = nullptr;
    // Reads all 70000 bytes after the reader is gone, so the open entry must hold its own access
    // to the archive and not borrow it from the registry.
    EXPECT_EQ(read_bytes(f, big.size()), big);
}

// -- Refusals -------------------------------------------------------------------------------------

TEST_F(ZipTest, EntryThatDoesNotOpenLeavesThePathToTheHost) {
    Bytes zip = build_zip(sample);
    const std::vector<size_t> local = find_signature(zip, LOCAL_HEADER);
    ASSERT_EQ(local.size(), sample.size());
    // Mounting reads just the central directory, so a.txt is still registered and the fault
    // appears only on opening. The open then falls back to the host file of the same path, after
    // one report for the entry and one for the handle left without it.
    zip[local[0]] ^= 0xFF; // the directory still lists a.txt; its own header is gone
    fs.add("/data.zip", zip);
    fs.add("res://a.txt", bytes_of("host")); // the host file, untranslated without a project
    ASSERT_TRUE(packs->add_pack("/data.zip", true, 0));

    ReportCounter reports;
    EXPECT_EQ(read_all("res://a.txt"), bytes_of("host"));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].function, "get_file_handle");
    EXPECT_EQ(reports.error(0), "Method failed. Returning: nullptr");
    EXPECT_EQ(reports.error(1), "Condition \"!zfile\" is true. Returned: FAILED");
}

TEST_F(ZipTest, EntriesAreReadOnly) {
    fs.add("/data.zip", build_zip(sample));
    ASSERT_TRUE(packs->add_pack("/data.zip", true, 0));
    FileAccessRef f = FileAccess::open("res://a.txt", FileAccess::READ);
    ASSERT_TRUE(f);
    ReportCounter reports;
    f->store_8(1);
    f->flush();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Method failed.");
    EXPECT_EQ(reports.error(1), "Method failed.");
    // The refused write and flush have not moved the position: reading still starts at the first
    // byte.
    EXPECT_EQ(read_bytes(f, 5), bytes_of("hello"));

    // Reopening to write fails and leaves the handle closed.
    reports.clear();
    EXPECT_EQ(f->reopen("res://a.txt", FileAccess::WRITE), FAILED);
    EXPECT_FALSE(f->is_open());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_mode_flags & FileAccess::WRITE\" is true. Returned: FAILED");
}

TEST_F(ZipTest, UnknownEntryIsReportedAndGivesNoHandle) {
    fs.add("/data.zip", build_zip(sample));
    ASSERT_TRUE(packs->add_pack("/data.zip", true, 0));
    ReportCounter reports;
    // Asking the reader directly leaves out the registry's lookup, so its own check of the name
    // has to answer. The second report comes from the file object that was left without an entry.
    EXPECT_EQ(ZipArchive::get_singleton()->get_file("res://nope.txt", nullptr), nullptr);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].function, "get_file_handle");
    EXPECT_EQ(reports.error(0), "Condition \"!file_exists(p_file)\" is true. Returned: nullptr");
    EXPECT_EQ(reports.reports()[0].message, "File 'res://nope.txt doesn't exist.");
    EXPECT_EQ(reports.error(1), "Condition \"!zfile\" is true. Returned: FAILED");

    reports.clear();
    ZipArchive::close_handle(nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!p_file\" is true.");
    EXPECT_EQ(reports.last().message, "Cannot close a file if none is open.");
}

TEST_F(ZipTest, ClosedHandleReportsEveryQuery) {
    FileAccessZip f;
    ReportCounter reports;
    uint8_t byte = 0;
    EXPECT_EQ(f.get_position(), 0u);
    EXPECT_EQ(f.get_len(), 0u);
    EXPECT_TRUE(f.eof_reached());
    EXPECT_EQ(f.get_buffer(&byte, 1), (uint64_t)-1);
    // The closed handle would be refused anyway, but the expected text names the null buffer:
    // arguments are checked before the handle.
    EXPECT_EQ(f.get_buffer(nullptr, 1), (uint64_t)-1);
    f.seek(1);
    f.seek_end(0);
    EXPECT_EQ(f.get_error(), ERR_UNCONFIGURED);
    EXPECT_FALSE(f.is_open());
    // In the order of the calls above. Neither get_error nor is_open adds a report, so a caller
    // can ask about a closed handle quietly; that leaves seven.
    const std::vector<std::string> expected = {
        "Condition \"!zfile\" is true. Returned: 0",
        "Condition \"!zfile\" is true. Returned: 0",
        "Condition \"!zfile\" is true. Returned: true",
        "Condition \"!zfile\" is true. Returned: -1",
        "Condition \"!p_dst && p_length > 0\" is true. Returned: -1",
        "Condition \"!zfile\" is true.",
        "Condition \"!zfile\" is true.",
    };
    // Stops here when the counts differ, so the loop does not ask for reports that were never
    // made.
    ASSERT_EQ(reports.count(), (int)expected.size());
    for (size_t i = 0; i < expected.size(); i++) {
        EXPECT_EQ(reports.error((int)i), expected[i]) << i;
    }
}

} // namespace
