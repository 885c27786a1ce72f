/*
 * Checks how the importer reads a ".import" record, the small text file beside a source file that
 * names the imported result. The records are written to an in-memory file system, then queried
 * through the importer or loaded. The imported files themselves are never created, so these tests
 * cover reading and refusing records and no successful load.
 */
#include "core/io/resource_importer.h"

#include <gtest/gtest.h>

#include <string>

#include "core/os/os.h"
#include "tests/core/io/memory_files.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The returned std::string copies the bytes before the temporary utf8 buffer is destroyed.
std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

class ResourceImporterTest : public testing::Test {
protected:
    MemoryFileSystem files;
    OS os; // has the feature "release", not "nosuchfeature"
    ResourceFormatImporter *importer = ResourceFormatImporter::get_singleton();

    void import(const std::string &p_source, const std::string &p_record) {
        files.add("res://" + p_source + ".import", bytes_of(p_record));
    }
};

TEST_F(ResourceImporterTest, TheRemapSectionNamesTheImportedFile) {
    ASSERT_NE(importer, nullptr);
    import("icon.png", "[remap]\n\nimporter=\"texture\"\ntype=\"StreamTexture\"\n"
                       "path.nosuchfeature=\"res://.import/icon.other.stex\"\n"
                       "path.release=\"res://.import/icon.release.stex\"\n"
                       "path=\"res://.import/icon.stex\"\ngroup_file=\"g\"\nmetadata={\"a\": 1}\n"
                       "[deps]\nsource_file=\"res://icon.png\"\n");
    EXPECT_TRUE(importer->matches_path("res://icon.png"));
    EXPECT_TRUE(importer->handles_type("Mesh"));
    // The keys are read in file order and the first one that fits wins. path.nosuchfeature names a
    // feature the OS lacks, path.release fits, and the plain path after it no longer changes the
    // choice.
    EXPECT_EQ(text(importer->get_internal_resource_path("res://icon.png")), "res://.import/icon.release.stex");
    EXPECT_EQ(text(ResourceLoader::resolve_import_path("res://icon.png")), "res://.import/icon.release.stex");
    EXPECT_EQ(text(importer->get_resource_type("res://icon.png")), "StreamTexture");
    EXPECT_EQ(text(importer->get_import_group_path("res://icon.png")), "g");
    EXPECT_EQ(importer->get_import_metadata("res://icon.png").get_type(), Variant::DICTIONARY);
    EXPECT_TRUE(importer->is_import_current("res://icon.png"));
    EXPECT_EQ(importer->get_import_rank("res://icon.png"), 0); // no plug-ins

    // "path" first: the feature keys after it are not considered.
    import("b.png", "[remap]\npath=\"res://b.stex\"\npath.release=\"res://b.release.stex\"\ntype=\"T\"\n");
    EXPECT_EQ(text(importer->get_internal_resource_path("res://b.png")), "res://b.stex");

    // Not imported: the path stays; unreadable record: "".
    EXPECT_FALSE(importer->matches_path("res://plain.png"));
    EXPECT_EQ(text(ResourceLoader::resolve_import_path("res://plain.png")), "res://plain.png");
    EXPECT_EQ(text(importer->get_resource_type("res://plain.png")), "");
    EXPECT_FALSE(importer->is_import_current("res://plain.png"));

    import("invalid.png", "[remap]\npath=\"res://x.stex\"\ntype=\"T\"\nvalid=false\n");
    // The record has both a path and a type; valid=false alone makes it stale.
    EXPECT_FALSE(importer->is_import_current("res://invalid.png"));
    EXPECT_EQ(text(importer->get_import_group_path("res://invalid.png")), "");
}

TEST_F(ResourceImporterTest, ARecordWithoutPathOrTypeIsCorrupt) {
    // Whether another section follows or the file just ends.
    import("no_type.png", "[remap]\npath=\"res://x.stex\"\n");
    import("no_path.png", "[remap]\ntype=\"T\"\n[deps]\n");
    for (const char *source : {"res://no_type.png", "res://no_path.png"}) {
        // Starts as OK in each round, so the code checked below must come from this load.
        Error err = OK;
        EXPECT_TRUE(importer->load(source, "", &err).is_null()) << source;
        EXPECT_EQ(err, ERR_FILE_CORRUPT) << source;
        EXPECT_EQ(text(importer->get_internal_resource_path(source)), "") << source;
    }

    import("broken.png", "[remap]\n\npath=\n");
    ReportCounter reports;
    Error err = OK;
    EXPECT_TRUE(importer->load("res://broken.png", "", &err).is_null());
    EXPECT_EQ(err, ERR_PARSE_ERROR);
    ASSERT_EQ(reports.count(), 1);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix
    // and leaves the parser's own wording open. The 3 is the line of the empty path=, after
    // [remap] and a blank line.
    EXPECT_EQ(reports.last().error.rfind("ResourceFormatImporter::load - res://broken.png.import:3 error: ", 0), 0u)
        << reports.last().error;

    // A record that leads back to itself, directly or through another record, is refused.
    import("self.png", "[remap]\npath=\"res://self.png\"\ntype=\"T\"\n");
    import("a.png", "[remap]\npath=\"res://b.png\"\ntype=\"T\"\n");
    import("b.png", "[remap]\npath=\"res://a.png\"\ntype=\"T\"\n");
    // self.png leads to itself in one step; a.png leads to b.png and back. Both must end in a null
    // resource and a report, not in endless recursion.
    for (const char *source : {"res://self.png", "res://a.png"}) {
        ReportCounter cycle_reports;
        err = OK;
        EXPECT_TRUE(importer->load(source, "", &err).is_null()) << source;
        EXPECT_GE(cycle_reports.count(), 1) << source;
    }

    // A missing record gives the open's error.
    err = OK;
    EXPECT_TRUE(importer->load("res://missing.png", "", &err).is_null());
    EXPECT_EQ(err, ERR_FILE_NOT_FOUND);
}

} // namespace
