/*
 * Loads translations from in-memory PO and MO files and checks the resulting messages, or the
 * error and report when a file is malformed. PO cases are written as text on top of a shared
 * header, while MO cases are assembled byte by byte so that single fields can be damaged. The
 * fixture's load() stores the content under a name and runs the loader on it, which sends both
 * formats down one path.
 */
#include "core/io/translation_loader_po.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

class TranslationLoaderPOTest : public testing::Test {
protected:
    MemoryFileSystem files;

    // Returns a null reference when loading fails; the reason is then in r_error. Adding the file
    // first lets a test reuse a name with new content.
    Ref<Translation> load(const std::string &p_name, const std::string &p_content, Error *r_error = nullptr) {
        files.add("res://" + p_name, bytes_of(p_content));
        TranslationLoaderPO loader;
        return Ref<Translation>(loader.load(String("res://") + p_name.c_str(), "", r_error));
    }
};

const char *const HEADER = "msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: demo\\n\"\n\"Language: de\\n\"\n\n";

TEST_F(TranslationLoaderPOTest, ReadsHeaderEntriesAndMultiLineTexts) {
    Error err = FAILED;
    Ref<Translation> t = load("de.po",
                              std::string(HEADER) + "# a comment\nmsgid \"Hello\"\nmsgstr \"Hallo\"\n\n"
                                                    "msgid \"\"\n\"multi \"\n\"line\"\nmsgstr \"mehr \\\"zeilig\\\"\"\n"
                                                    "\n#, fuzzy\nmsgid \"Draft\"\nmsgstr \"Entwurf\"\n\n"
                                                    "msgid \"Back\\\\\"\nmsgstr \"Zurück\"\n",
                              &err);
    ASSERT_TRUE(t.is_valid());
    EXPECT_EQ(err, OK);
    EXPECT_EQ(text(t->get_locale()), "de");
    EXPECT_EQ(t->get_message_count(), 3); // the fuzzy entry is left out
    EXPECT_EQ(text(t->get_message("Hello")), "Hallo");
    // This entry also opens with an empty msgid, but its continuation lines join to "multi line",
    // which sets it apart from the header.
    EXPECT_EQ(text(t->get_message("multi line")), "mehr \"zeilig\"");
    // The source text ends in an escaped backslash right before the closing quote, which must not
    // be taken for an escaped quote.
    EXPECT_EQ(text(t->get_message("Back\\")), "Zurück");
    EXPECT_EQ(t->get_message("Draft"), StringName());

    // A context on a plain translation: warned, stored without it.
    ReportCounter reports;
    t = load("ctx.po", std::string(HEADER) + "msgctxt \"menu\"\nmsgid \"Open\"\nmsgstr \"Öffnen\"\n");
    ASSERT_TRUE(t.is_valid());
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Translation class doesn't handle context.");
    EXPECT_EQ(text(t->get_message("Open")), "Öffnen");
}

TEST_F(TranslationLoaderPOTest, MalformedFilesAreRefusedWithTheirLine) {
    struct Case {
        const char *what;
        std::string content;
        // Only the beginning is compared, so a row may leave out details such as the line number.
        // In the plural row, msgid_plural is the second line after the five header lines, hence
        // ":7".
        const char *message_start;
    };
    const Case cases[] = {
        {"plural", std::string(HEADER) + "msgid \"a\"\nmsgid_plural \"as\"\n",
         "Unexpected 'msgid', was expecting 'msgstr' while parsing: res://bad.po:7"},
        {"indexed msgstr", std::string(HEADER) + "msgid \"a\"\nmsgstr[0] \"x\"\n", "Invalid line '[0] \"x\"'"},
        {"eof in msgid", std::string(HEADER) + "msgid \"a\"\n", "Unexpected EOF while reading PO file at: res://bad.po:"},
        {"no header", "msgid \"a\"\nmsgstr \"b\"\n", "No config found in file: res://bad.po."},
        {"open quote", std::string(HEADER) + "msgid \"a\nmsgstr \"b\"\n", "Expected '\"' at end of message"},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        // Starts as OK so that the expected code has to be written by the loader.
        Error err = OK;
        EXPECT_TRUE(load("bad.po", c.content, &err).is_null()) << c.what;
        EXPECT_EQ(err, ERR_FILE_CORRUPT) << c.what;
        ASSERT_GE(reports.count(), 1) << c.what;
        // rfind() with position 0 can match only at the start, which makes this a test for a
        // prefix.
        EXPECT_EQ(reports.last().message.rfind(c.message_start, 0), 0u) << c.what << ": " << reports.last().message;
    }
}

// An MO file: magic, version, N, the two tables, then the strings.
std::string mo_file(const std::vector<std::pair<std::string, std::string>> &p_entries, uint32_t p_version = 0) {
    std::string out;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) {
            out.push_back(char((v >> (8 * i)) & 0xFF));
        }
    };
    const uint32_t n = p_entries.size();
    put32(0x950412de);
    put32(p_version);
    put32(n);
    put32(28);
    put32(28 + 8 * n);
    // The last two header words describe the optional hash table, which is left out here.
    put32(0);
    put32(0);
    uint32_t at = 28 + 16 * n;
    for (int pass = 0; pass < 2; pass++) {
        for (const auto &entry : p_entries) {
            const std::string &s = pass ? entry.second : entry.first;
            put32(s.size());
            put32(at);
            // The stored length excludes the terminating zero, but the next offset has to step
            // over it. The second pair of loops must write the strings in this same order, or the
            // offsets would point at the wrong text.
            at += s.size() + 1;
        }
    }
    for (int pass = 0; pass < 2; pass++) {
        for (const auto &entry : p_entries) {
            out += pass ? entry.second : entry.first;
            out.push_back('\0');
        }
    }
    return out;
}

TEST_F(TranslationLoaderPOTest, ReadsMoFilesAndChecksTheirTables) {
    // The byte 0x04 separates a context from the source text, and the entry with the empty source
    // text is the header that names the locale.
    Ref<Translation> t = load("fr.mo", mo_file({{"", "Language: fr\n"}, {"Yes", "Oui"}, {std::string("menu\x04Open"), "Ouvrir"}}));
    ASSERT_TRUE(t.is_valid());
    EXPECT_EQ(text(t->get_locale()), "fr");
    EXPECT_EQ(text(t->get_message("Yes")), "Oui");
    EXPECT_EQ(text(t->get_message("Open")), "Ouvrir"); // the context is dropped by a plain translation

    ReportCounter reports;
    Error err = OK;
    EXPECT_TRUE(load("new.mo", mo_file({{"", "Language: fr\n"}}, 2), &err).is_null()); // version 2.0
    EXPECT_EQ(reports.last().message, "Unsupported MO file res://new.mo, version 2.0.");

    // Table offsets and string lengths beyond the file fail instead of reading past it.
    std::string bad = mo_file({{"", "Language: fr\n"}, {"Yes", "Oui"}});
    // The file is 83 bytes long, while a table of 100 entries would need 800 bytes from offset 28.
    bad[8] = 100; // N
    EXPECT_TRUE(load("count.mo", bad, &err).is_null());
    EXPECT_EQ(err, ERR_FILE_CORRUPT);
    bad = mo_file({{"", "Language: fr\n"}, {"Yes", "Oui"}});
    // Changes the second byte of the length at offset 36, turning 3 into 0x7F03, or 32515.
    bad[28 + 8 + 1] = 0x7F; // the length of the second source string
    EXPECT_TRUE(load("length.mo", bad, &err).is_null());
    EXPECT_EQ(err, ERR_FILE_CORRUPT);
}

TEST_F(TranslationLoaderPOTest, AnMoTableWhoseStringsShareOneRegionIsRefused) {
    // Every entry names the same 16 KiB: 512 of them would make 16 MiB of text out of 24 KiB.
    const uint32_t entries = 512;
    std::string file;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; i++) {
            file.push_back(char((v >> (8 * i)) & 0xFF));
        }
    };
    // Here 28 + 8192 = 8220. Each string taken alone lies within the file, so checking single
    // offsets and lengths finds nothing wrong and only the sum of the lengths gives the table
    // away.
    const uint32_t strings_at = 28 + 16 * entries;
    put32(0x950412de);
    put32(0);
    put32(entries);
    put32(28);
    put32(28 + 8 * entries);
    put32(0);
    put32(0);
    // One run covers both tables, as they lie back to back and their entries are identical.
    for (uint32_t i = 0; i < 2 * entries; i++) {
        put32(16384);
        put32(strings_at);
    }
    file += std::string(16384, 'a') + '\0';

    ReportCounter reports;
    Error err = OK;
    EXPECT_TRUE(load("shared.mo", file, &err).is_null());
    EXPECT_EQ(err, ERR_FILE_CORRUPT);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Corrupt MO file res://shared.mo: its strings add up to more than the file holds.");
}

} // namespace
