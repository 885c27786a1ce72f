/*
 * Checks FileAccessEncrypted on files in memory, against a fixed known file and by writing and
 * reading back. encrypt sends plain bytes through an encrypted file into a buffer; opening that
 * buffer again in MODE_DECRYPT with the same key returns them. The encrypted data is written out
 * when the object is closed or destroyed, so the tests look at a buffer only after that. A
 * successful open hands the base to the encrypted file and a refused one leaves it with the
 * caller, which is why a base that is only ever refused can live on the stack.
 */
#include "core/io/file_access_encrypted.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/io/file_access_memory.h"
#include "tests/test_utils/report_counter.h"

namespace {

typedef std::vector<uint8_t> Bytes;

// Takes two digits at a time, so "1b05" gives 0x1B and 0x05. The i + 1 bound drops a single digit
// left at the end.
Bytes from_hex(const std::string &p_hex) {
    Bytes out;
    for (size_t i = 0; i + 1 < p_hex.size(); i += 2) {
        out.push_back((uint8_t)std::stoi(p_hex.substr(i, 2), nullptr, 16));
    }
    return out;
}

Bytes bytes_of(const std::string &p_text) {
    return Bytes(p_text.begin(), p_text.end());
}

Vector<uint8_t> key_of(const Bytes &p_bytes) {
    Vector<uint8_t> key;
    for (uint8_t b : p_bytes) {
        key.push_back(b);
    }
    return key;
}

// Bytes 0 to 31.
Vector<uint8_t> test_key() {
    Bytes k;
    for (int i = 0; i < 32; i++) {
        k.push_back((uint8_t)i);
    }
    return key_of(k);
}

// Lowest byte first, as the file header stores numbers: mode 1 becomes 01 00 00 00.
void put_32(Bytes &r_out, uint32_t p_value) {
    for (int i = 0; i < 4; i++) {
        r_out.push_back((uint8_t)(p_value >> (8 * i)));
    }
}

void put_64(Bytes &r_out, uint64_t p_value) {
    for (int i = 0; i < 8; i++) {
        r_out.push_back((uint8_t)(p_value >> (8 * i)));
    }
}

// "0123456789abcdefX" (17 bytes) under test_key, computed with an independent AES-256-ECB and MD5.
const char *const KNOWN_MD5 = "1b05aba914a8b12315c7ee52b42f3d35";
// These are 32 bytes: AES works on 16-byte blocks, so 17 plain bytes are padded to two blocks.
const char *const KNOWN_CIPHER = "d8c95758e3353e530fa52bd10e73b986aeb7f539b54cca112a9a289b7f780230";

// By offset: magic at 0, mode at 4, MD5 at 8, length at 24, ciphertext from 32 to 64. The length
// is that of the plain text, which tells a reader where to cut off the padding.
Bytes known_file() {
    Bytes out = bytes_of("VXEC");
    put_32(out, 1);
    const Bytes md5 = from_hex(KNOWN_MD5);
    out.insert(out.end(), md5.begin(), md5.end());
    put_64(out, 17);
    const Bytes cipher = from_hex(KNOWN_CIPHER);
    out.insert(out.end(), cipher.begin(), cipher.end());
    return out;
}

// A memory base over the caller's buffer; the encrypted file takes it over on success.
FileAccessMemory *base_over(Bytes &r_buffer) {
    // The base works directly on r_buffer, so the buffer must not be resized or destroyed while
    // the file is in use.
    FileAccessMemory *base = memnew(FileAccessMemory);
    EXPECT_EQ(base->open_custom(r_buffer.data(), r_buffer.size()), OK);
    return base;
}

// Writes p_plain through an encrypted file into a fresh buffer of p_room bytes.
Bytes encrypt(const Bytes &p_plain, const Vector<uint8_t> &p_key, size_t p_room = 256) {
    // The 0xEE filling shows where writing stopped. p_room must hold the 32-byte header and the
    // padded data; the largest input here, 100 bytes, needs 32 + 112 = 144.
    Bytes buffer(p_room, 0xEE);
    FileAccessEncrypted fe;
    EXPECT_EQ(fe.open_and_parse(base_over(buffer), p_key, FileAccessEncrypted::MODE_ENCRYPT_AES256), OK);
    fe.store_buffer(p_plain.data(), p_plain.size());
    fe.close();
    // Asked after close, because a failed write to the base shows only then.
    EXPECT_EQ(fe.get_error(), OK);
    return buffer;
}

Bytes read_all(FileAccess &p_file) {
    Bytes out(p_file.get_len());
    // For files open for reading only: in write mode get_buffer returns (uint64_t)-1, and resize
    // would throw on it.
    out.resize(p_file.get_buffer(out.data(), out.size()));
    return out;
}

} // namespace

TEST(FileAccessEncrypted, WritesTheKnownLayout) {
    const Bytes buffer = encrypt(bytes_of("0123456789abcdefX"), test_key());
    const Bytes expected = known_file();
    // ECB uses no random starting value, so the same key and text give the same bytes and the
    // whole file can be compared.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + expected.size()), expected);
    EXPECT_EQ(buffer[expected.size()], 0xEE); // nothing after the data
}

TEST(FileAccessEncrypted, ReadsTheKnownLayout) {
    Bytes file = known_file();
    FileAccessMemory *base = base_over(file);
    FileAccessEncrypted fe;
    ASSERT_EQ(fe.open_and_parse(base, test_key(), FileAccessEncrypted::MODE_DECRYPT), OK);
    EXPECT_TRUE(fe.is_open());
    EXPECT_EQ(fe.get_len(), 17u); // the padding is not content
    EXPECT_EQ(read_all(fe), bytes_of("0123456789abcdefX"));
    EXPECT_EQ(fe.get_error(), OK);
    fe.close();
    EXPECT_FALSE(fe.is_open());
}

TEST(FileAccessEncrypted, EmptyFileAndBlockMultiples) {
    const Bytes empty = encrypt(Bytes(), test_key());
    Bytes expected = bytes_of("VXEC");
    put_32(expected, 1);
    // The MD5 of no bytes at all. An empty file is just the 32-byte header, with no cipher block
    // after it.
    const Bytes md5 = from_hex("d41d8cd98f00b204e9800998ecf8427e");
    expected.insert(expected.end(), md5.begin(), md5.end());
    put_64(expected, 0);
    EXPECT_EQ(Bytes(empty.begin(), empty.begin() + 32), expected);
    EXPECT_EQ(empty[32], 0xEE);

    const size_t sizes[] = {0, 1, 15, 16, 17, 32, 100};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        Bytes plain(size);
        for (size_t i = 0; i < size; i++) {
            plain[i] = (uint8_t)(i * 31 + 7);
        }
        Bytes file = encrypt(plain, test_key());
        const size_t padded = (size + 15) / 16 * 16; // 17 bytes take 32, 16 take no extra block
        // Offset 24 is the lowest byte of the stored length, which is enough as all sizes are
        // below 256.
        EXPECT_EQ(file[24], size);
        EXPECT_EQ(file[32 + padded], 0xEE);

        FileAccessEncrypted fe;
        ASSERT_EQ(fe.open_and_parse(base_over(file), test_key(), FileAccessEncrypted::MODE_DECRYPT), OK);
        EXPECT_EQ(read_all(fe), plain);
        EXPECT_EQ(fe.get_error(), OK);
    }
}

TEST(FileAccessEncrypted, WrongKeyFailsAndLeavesTheBase) {
    Bytes file = known_file();
    Vector<uint8_t> wrong = test_key();
    // Decryption with another key still yields bytes, just different ones, and only the MD5
    // comparison notices. That is why a wrong key and a damaged file end in the same error.
    wrong.write[0] = 0xFF;

    FileAccessMemory *base = base_over(file);
    FileAccessEncrypted fe;
    ReportCounter reports;
    EXPECT_EQ(fe.open_and_parse(base, wrong, FileAccessEncrypted::MODE_DECRYPT), ERR_FILE_CORRUPT);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0),
              "Condition \"String::md5(hash) != String::md5(md5d)\" is true. Returned: ERR_FILE_CORRUPT");
    EXPECT_EQ(reports.last().message,
              "The MD5 sum of the decrypted file does not match the expected value. It could be "
              "that the file is corrupt, or that the provided decryption key is invalid.");
    EXPECT_EQ(reports.last().function, "open_and_parse");
    EXPECT_FALSE(fe.is_open());
    EXPECT_EQ(fe.get_len(), 0u);

    // Still the caller's: it opens again with the right key.
    base->seek(0);
    // The failed attempt had moved the position, so the base was rewound first. This open takes it
    // over, and the test must not delete it.
    ASSERT_EQ(fe.open_and_parse(base, test_key(), FileAccessEncrypted::MODE_DECRYPT), OK);
    EXPECT_EQ(fe.get_len(), 17u);
}

TEST(FileAccessEncrypted, KeyOfAnotherSizeIsRefusedBeforeReading) {
    Bytes file = known_file();
    FileAccessMemory base;
    ASSERT_EQ(base.open_custom(file.data(), file.size()), OK);
    for (int size : {0, 31, 33}) {
        SCOPED_TRACE(size);
        Vector<uint8_t> key = test_key();
        ASSERT_EQ(key.resize(size), OK);
        FileAccessEncrypted fe;
        ReportCounter reports;
        EXPECT_EQ(fe.open_and_parse(&base, key, FileAccessEncrypted::MODE_DECRYPT), ERR_INVALID_PARAMETER);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"p_key.size() != 32\" is true. Returned: ERR_INVALID_PARAMETER");
        // The position is still 0, so the key size was checked before any header byte was read.
        EXPECT_EQ(base.get_position(), 0u);
    }
}

TEST(FileAccessEncrypted, PasswordIsTheKeyOfItsMD5Text) {
    Bytes plain = bytes_of("settings");
    Bytes buffer(256, 0);
    {
        FileAccessEncrypted fe;
        ASSERT_EQ(fe.open_and_parse_password(base_over(buffer), "secret", FileAccessEncrypted::MODE_ENCRYPT_AES256),
                  OK);
        fe.store_buffer(plain.data(), plain.size());
        // Deleting the object writes it out.
    }
    // MD5 of "secret" as lowercase hex characters.
    FileAccessEncrypted fe;
    // The key is the 32 characters of the digest text. Decoded to binary they would be 16 bytes, a
    // size the open refuses.
    ASSERT_EQ(fe.open_and_parse(base_over(buffer), key_of(bytes_of("5ebe2294ecd0e0f08eab7690d2a6ee69")),
                                FileAccessEncrypted::MODE_DECRYPT),
              OK);
    EXPECT_EQ(read_all(fe), plain);
    // An object with an open file refuses to open another, so it is closed before the next
    // attempt.
    fe.close();

    ReportCounter reports;
    FileAccessMemory wrong_base;
    ASSERT_EQ(wrong_base.open_custom(buffer.data(), buffer.size()), OK);
    EXPECT_EQ(fe.open_and_parse_password(&wrong_base, "Secret", FileAccessEncrypted::MODE_DECRYPT), ERR_FILE_CORRUPT);
    for (const Report &r : reports.reports()) {
        // Leaving out the first letter lets one search match both spellings of the password.
        EXPECT_EQ(r.message.find("ecret"), std::string::npos); // a password is never printed
        EXPECT_EQ(r.error.find("ecret"), std::string::npos);
    }
}

TEST(FileAccessEncrypted, MalformedHeadersAreRefused) {
    // The MD5 is left as 16 zero bytes; it need not be right, since the cases below are refused by
    // other checks.
    auto header = [](const char *p_magic, uint32_t p_mode, uint64_t p_length, size_t p_data) {
        Bytes out = bytes_of(p_magic);
        put_32(out, p_mode);
        out.insert(out.end(), 16, 0);
        put_64(out, p_length);
        out.insert(out.end(), p_data, 0);
        return out;
    };
    Bytes cut = header("VXEC", 1, 0, 0);
    // Leaves magic and mode, 8 bytes, and 12 of the 24 that MD5 and length take.
    cut.resize(20);

    struct Case {
        const char *name;
        Bytes file;
        Error expected;
        std::string error; // text of the last report
    };
    // With length 17, 16 data bytes end the file at 48, below 32 + 17 = 49; 17 data bytes reach 49
    // but fall short of the padded 32, so the read comes up short. The wrapping length plus 32
    // overflows to 16 and would pass the end check, hence its own limit. Mode 0x80000001 is
    // -2147483647 as a signed int, so the lower bound matters too.
    const std::vector<Case> cases = {
        {"other magic", header("VXPC", 1, 0, 0), ERR_FILE_UNRECOGNIZED,
         "Condition \"magic != ENCRYPTED_HEADER_MAGIC\" is true. Returned: ERR_FILE_UNRECOGNIZED"},
        {"mode 0", header("VXEC", 0, 0, 0), ERR_FILE_CORRUPT,
         "Condition \"mode == 0\" is true. Returned: ERR_FILE_CORRUPT"},
        {"mode 2", header("VXEC", 2, 0, 0), ERR_FILE_CORRUPT, "Index mode = 2 is out of bounds (MODE_MAX = 2)."},
        {"mode above 2^31", header("VXEC", 0x80000001u, 0, 0), ERR_FILE_CORRUPT,
         "Index mode = -2147483647 is out of bounds (MODE_MAX = 2)."},
        {"header cut short", cut, ERR_FILE_CORRUPT,
         "Condition \"header_pos > p_base->get_len() || p_base->get_len() - header_pos < 24\" is true. Returned: "
         "ERR_FILE_CORRUPT"},
        {"length past the end", header("VXEC", 1, 17, 16), ERR_FILE_CORRUPT,
         "Condition \"p_base->get_len() < base + length\" is true. Returned: ERR_FILE_CORRUPT"},
        {"length that wraps", header("VXEC", 1, 0xFFFFFFFFFFFFFFF0ull, 16), ERR_FILE_CORRUPT,
         "Condition \"length > MAX_PLAIN_LENGTH\" is true. Returned: ERR_FILE_CORRUPT"},
        {"padding missing", header("VXEC", 1, 17, 17), ERR_FILE_CORRUPT,
         "Condition \"blen != ds\" is true. Returned: ERR_FILE_CORRUPT"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.file;
        FileAccessMemory base;
        ASSERT_EQ(base.open_custom(file.data(), file.size()), OK);
        FileAccessEncrypted fe;
        ReportCounter reports;
        EXPECT_EQ(fe.open_and_parse(&base, test_key(), FileAccessEncrypted::MODE_DECRYPT), c.expected);
        ASSERT_GE(reports.count(), 1);
        EXPECT_EQ(reports.last().error, c.error);
        EXPECT_FALSE(fe.is_open());
        EXPECT_EQ(fe.get_len(), 0u);
    }
}

TEST(FileAccessEncrypted, ReadingPastTheEnd) {
    Bytes file = known_file();
    FileAccessEncrypted fe;
    ASSERT_EQ(fe.open_and_parse(base_over(file), test_key(), FileAccessEncrypted::MODE_DECRYPT), OK);

    // A seek past the end stops at 17 and is not yet end of file; the first read there sets it.
    // The error then stays, however often it is asked for, until the next seek.
    fe.seek(100);
    EXPECT_EQ(fe.get_position(), 17u);
    EXPECT_FALSE(fe.eof_reached());
    EXPECT_EQ(fe.get_8(), 0);
    EXPECT_TRUE(fe.eof_reached());
    EXPECT_EQ(fe.get_error(), ERR_FILE_EOF);
    EXPECT_EQ(fe.get_error(), ERR_FILE_EOF);
    fe.seek(13);
    EXPECT_EQ(fe.get_error(), OK);

    uint8_t out[10] = {};
    // Only 4 of the 10 bytes are left from offset 13, so the read is short and also sets end of
    // file.
    EXPECT_EQ(fe.get_buffer(out, 10), 4u);
    EXPECT_EQ(std::string((const char *)out, 4), "defX");
    EXPECT_TRUE(fe.eof_reached());
    fe.seek_end(-1);
    EXPECT_EQ(fe.get_8(), 'X');
}

TEST(FileAccessEncrypted, OverwritingAndAppendingWhileWriting) {
    Bytes buffer(256, 0);
    FileAccessEncrypted fe;
    ASSERT_EQ(fe.open_and_parse(base_over(buffer), test_key(), FileAccessEncrypted::MODE_ENCRYPT_AES256), OK);
    // After seek(0) the six bytes replace these four and append two, so the length is 6 and not
    // 10. The X at offset 1 then changes one byte and leaves the length alone.
    fe.store_buffer((const uint8_t *)"abcd", 4);
    fe.seek(0);
    fe.store_buffer((const uint8_t *)"123456", 6);
    EXPECT_EQ(fe.get_len(), 6u);
    fe.seek(1);
    fe.store_8('X');
    EXPECT_EQ(fe.get_position(), 2u);

    ReportCounter reports;
    EXPECT_EQ(fe.get_8(), 0);
    uint8_t b;
    EXPECT_EQ(fe.get_buffer(&b, 1), (uint64_t)-1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().message, "File has not been opened in read mode.");

    // Already open: another open is refused with the open file's path.
    Bytes other(64, 0);
    FileAccessMemory other_base;
    ASSERT_EQ(other_base.open_custom(other.data(), other.size()), OK);
    // The refused open must not disturb the file being written; the content read back below shows
    // that.
    EXPECT_EQ(fe.open_and_parse(&other_base, test_key(), FileAccessEncrypted::MODE_DECRYPT), ERR_ALREADY_IN_USE);
    EXPECT_EQ(reports.last().message, "Can't open file while another file from path '' is open.");
    fe.close();

    FileAccessEncrypted back;
    ASSERT_EQ(back.open_and_parse(base_over(buffer), test_key(), FileAccessEncrypted::MODE_DECRYPT), OK);
    EXPECT_EQ(read_all(back), bytes_of("1X3456"));

    reports.clear();
    back.store_8(1);
    back.store_buffer((const uint8_t *)"z", 1);
    back.flush();
    // One report each from store_8, store_buffer and flush; the unchanged length shows that
    // nothing was added.
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.last().message, "File has not been opened in write mode.");
    EXPECT_EQ(back.get_len(), 6u);
}

TEST(FileAccessEncrypted, FailedWriteIsReported) {
    // A base whose writes the system refused.
    struct RefusingFile : FileAccessMemory {
        // Opening and storing still succeed with this error in place; it surfaces when close
        // writes to the base.
        Error get_error() const override { return ERR_FILE_CANT_WRITE; }
    };
    Bytes buffer(64, 0);
    RefusingFile *base = memnew(RefusingFile);
    ASSERT_EQ(base->open_custom(buffer.data(), buffer.size()), OK);
    FileAccessEncrypted fe;
    ASSERT_EQ(fe.open_and_parse(base, test_key(), FileAccessEncrypted::MODE_ENCRYPT_AES256), OK);
    fe.store_8(1);
    ReportCounter reports;
    fe.close();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Could not write encrypted file ''.");
    // The object ends up closed but keeps the base's error, so a caller can still ask for it
    // afterwards.
    EXPECT_EQ(fe.get_error(), ERR_FILE_CANT_WRITE);
    EXPECT_FALSE(fe.is_open());
}

TEST(FileAccessEncrypted, PermissionsAreNotSupported) {
    struct Exposed : FileAccessEncrypted {
        using FileAccessEncrypted::_set_unix_permissions;
    };
    // No file is opened: the call is refused with one report whether or not there is one.
    Exposed fe;
    ReportCounter reports;
    EXPECT_EQ(fe._set_unix_permissions("x", 0644), ERR_UNAVAILABLE);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Setting UNIX permissions on encrypted files is not implemented yet.");
}
