// The function table's frame: records, versions, extensions and their byte layout, as a real
// library (tests/native/sample_library.c) and the raw bytes see them.
#include "modules/vxnative/vexel_api.h"

#include <gtest/gtest.h>

#include <cstring>

#include "drivers/unix/os_unix.h"
#include "tests/native/sample_library_handle.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Checks the function table from two sides: through a loaded sample library that walks it as a
// client would, and through raw byte offsets read from the records themselves. The walk starts at
// the core record, follows its chain of later versions, then goes through the extension list and
// each extension's own chain. The last test writes slots through VexelApi and reads them back from
// the same record. That table outlives a single test, so whatever a test stores there has to be
// put back.
class VexelApiTest : public testing::Test {
protected:
    OS_Unix os;

    // The registries are set up before a test body can load a library, and torn down only after
    // the body's locals, the library among them, have been destroyed.
    void SetUp() override { VXNative::set_up_registries(); }
    void TearDown() override { VXNative::tear_down_registries(); }
};

// The offset counts bytes, not elements of T. Copying with memcpy reads the field without a typed
// pointer into the record, so neither alignment nor aliasing rules matter, but T must be trivially
// copyable.
template <class T> T read_at(const void *p_record, size_t p_offset) {
    T value;
    memcpy(&value, static_cast<const uint8_t *>(p_record) + p_offset, sizeof(T));
    return value;
}

TEST_F(VexelApiTest, ALibraryWalksTheCoreVersionsAndTheSixExtensions) {
    SampleLibrary library;
    const vexel_vxnative_init_options *options = library.symbol<const vexel_vxnative_init_options *>("sample_last_init");
    // The options handed to the library must carry the very table the engine returns, not a copy,
    // as slots filled later are written in place.
    EXPECT_EQ(options->api_struct, VexelApi::get_core_api());
    EXPECT_STREQ(library.symbol<const char *>("sample_walk"),
                 "core 1.0 1.1 1.2 1.3; 1: 1.0 1.1; 2: 1.0; 3: 1.1; 4: 1.1 1.2; 5: 0.1; 6: 3.1 3.2");

    // A library that needs a version the table lacks reports it itself, naming what there is.
    typedef int (*Require)(unsigned, const char *, unsigned, unsigned);
    Require require = library.symbol<Require>("sample_require");
    ReportCounter reports;
    // The result is 1 when the version is found and 0 when it is not. The two calls that succeed
    // must leave the report count at zero, so the single report checked afterwards belongs to the
    // 1.2 request.
    EXPECT_EQ(require(VEXEL_API_NATIVESCRIPT, "nativescript", 1, 1), 1);
    EXPECT_EQ(require(VEXEL_API_VIDEODECODER, "videodecoder", 0, 1), 1);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(require(VEXEL_API_NATIVESCRIPT, "nativescript", 1, 2), 0);
    ASSERT_EQ(reports.count(), 1);
    // The message names the highest version there is, 1.1, beside the one asked for, and starts
    // with the path of the library that complained.
    EXPECT_EQ(reports.error(0), std::string("Error loading VXNative file ") + VEXEL_SAMPLE_NATIVE +
                                    ": Extension \"nativescript\" can't be loaded.\nGot version 1.1 but needs 1.2!");
}

// Compiled libraries rely on these offsets, so moving, inserting or removing a slot breaks them
// even if every caller in the engine still builds. Pointers are taken to be 8 bytes wide.
TEST_F(VexelApiTest, RecordBytesSitWhereLibrariesReadThem) {
    const vexel_core_api *core = VexelApi::get_core_api();
    // Core 1.0: header, extension count and list, then 744 slots.
    EXPECT_EQ(read_at<uint32_t>(core, 0), 0u);
    // The header is four 32-bit fields: type at 0, major at 4, minor at 8 and zero padding at 12.
    // The next pointer follows at 16.
    EXPECT_EQ(read_at<uint32_t>(core, 4), 1u);
    EXPECT_EQ(read_at<uint32_t>(core, 8), 0u);
    EXPECT_EQ(read_at<uint32_t>(core, 12), 0u);
    const void *core_1_1 = read_at<const void *>(core, 16);
    // Only the 1.0 core record has the extension count at 24, padding at 28 and the list at 32.
    // That is why its slots start at 40 while those of the other records start at 24.
    EXPECT_EQ(read_at<uint32_t>(core, 24), 6u);
    EXPECT_EQ(read_at<uint32_t>(core, 28), 0u);
    const vexel_api_struct *const *extensions = read_at<const vexel_api_struct *const *>(core, 32);
    EXPECT_EQ(read_at<void *>(core, 40 + 8 * 730), (void *)core->vexel_object_destroy);
    // Slot 743 is the last of the 744: its offset is 40 + 8 * 743 = 5984, so the record ends at
    // byte 5992.
    EXPECT_EQ(read_at<void *>(core, 40 + 8 * 743), (void *)core->vexel_print);
    EXPECT_NE(core->vexel_print, nullptr);
    // Every slot of every core version is filled.
    for (int slot = 0; slot < 744; slot++) {
        EXPECT_NE(read_at<void *>(core, 40 + 8 * slot), nullptr) << "core 1.0 slot " << slot;
    }
    const void *version = core_1_1;
    // Slot counts of core 1.1, 1.2 and 1.3, in chain order. The next pointer is read only after a
    // record's slots are checked, so each count meets its own record.
    for (int count : {35, 18, 19}) {
        for (int slot = 0; slot < count; slot++) {
            EXPECT_NE(read_at<void *>(version, 24 + 8 * slot), nullptr) << count << " slot " << slot;
        }
        version = read_at<const void *>(version, 16);
    }
    // Spot checks of the order, beside the header's own offset checks.
    EXPECT_EQ(read_at<void *>(core, 40 + 8 * 0), (void *)core->vexel_color_new_rgba);
    EXPECT_EQ(read_at<void *>(core, 40 + 8 * 322), (void *)core->vexel_pool_color_array_write_access_destroy);
    EXPECT_EQ(read_at<void *>(core, 40 + 8 * 574), (void *)core->vexel_string_new);
    EXPECT_EQ(read_at<void *>(core, 40 + 8 * 721), (void *)core->vexel_string_destroy);

    // The later core versions: type 0, their version, the next one, slots from offset 24.
    const struct {
        uint32_t minor;
        size_t size;
    } later[] = {{1, 304}, {2, 168}, {3, 176}};
    const void *record = core_1_1;
    for (const auto &expected : later) {
        // This must stop the test, as the reads below would go through a null pointer if the chain
        // were shorter than expected.
        ASSERT_NE(record, nullptr) << expected.minor;
        EXPECT_EQ(read_at<uint32_t>(record, 0), 0u);
        EXPECT_EQ(read_at<uint32_t>(record, 4), 1u);
        EXPECT_EQ(read_at<uint32_t>(record, 8), expected.minor);
        EXPECT_EQ(read_at<uint32_t>(record, 12), 0u);
        record = read_at<const void *>(record, 16);
    }
    // After three steps the chain has to end in null, which is what tells a walking library to
    // stop.
    EXPECT_EQ(record, nullptr);
    const vexel_core_1_1_api *typed_1_1 = static_cast<const vexel_core_1_1_api *>(core_1_1);
    // Slot 29 of core 1.1 lies at 24 + 8 * 29 = 256. Comparing it with the named member ties the
    // raw offset to the declared struct.
    EXPECT_EQ(read_at<void *>(typed_1_1, 24 + 8 * 29), (void *)typed_1_1->vexel_is_instance_valid);
    EXPECT_NE(typed_1_1->vexel_is_instance_valid, nullptr);
    const vexel_core_1_2_api *typed_1_2 = reinterpret_cast<const vexel_core_1_2_api *>(typed_1_1->next);
    EXPECT_EQ(read_at<void *>(typed_1_2, 24 + 8 * 17), (void *)typed_1_2->vexel_instance_from_id);

    // Extensions: types 1 to 6 in order, each chained through its own versions.
    const struct {
        uint32_t type;
        uint32_t versions[2][2];
        int count;
    } chains[] = {
        {VEXEL_API_NATIVESCRIPT, {{1, 0}, {1, 1}}, 2}, {VEXEL_API_PLUGINSCRIPT, {{1, 0}}, 1},
        {VEXEL_API_PLATFORM, {{1, 1}}, 1},             {VEXEL_API_ARVR, {{1, 1}, {1, 2}}, 2},
        {VEXEL_API_VIDEODECODER, {{0, 1}}, 1},         {VEXEL_API_NET, {{3, 1}, {3, 2}}, 2},
    };
    // One entry per extension record in walking order, not per type: 6 and 13 belong to type 1 at
    // 1.0 and 1.1, the following 1 to type 2, and so on through nine records.
    const uint32_t slot_counts[] = {6, 13, 1, 4, 11, 2, 3, 3, 3};
    int record_index = 0;
    for (int i = 0; i < 6; i++) {
        const vexel_api_struct *extension = extensions[i];
        // The record index runs on across extensions while the version index restarts, so adding a
        // version to a chain also needs a new count at the matching place in the list above.
        for (int v = 0; v < chains[i].count; v++, record_index++) {
            ASSERT_NE(extension, nullptr) << i;
            EXPECT_EQ(read_at<uint32_t>(extension, 0), chains[i].type);
            EXPECT_EQ(read_at<uint32_t>(extension, 4), chains[i].versions[v][0]);
            EXPECT_EQ(read_at<uint32_t>(extension, 8), chains[i].versions[v][1]);
            EXPECT_EQ(read_at<uint32_t>(extension, 12), 0u);
            const vexel_api_version version = {chains[i].versions[v][0], chains[i].versions[v][1]};
            EXPECT_EQ(VexelApi::get_extension_slot_count((vexel_api_type)chains[i].type, version),
                      slot_counts[record_index]);
            extension = read_at<const vexel_api_struct *>(extension, 16);
        }
        EXPECT_EQ(extension, nullptr) << i;
    }
    // A version that is not in the chain yields zero slots instead of the count of the nearest
    // one.
    EXPECT_EQ(VexelApi::get_extension_slot_count(VEXEL_API_NET, {3, 3}), 0u);
}

void first_net_function() {}
void second_net_function() {}

TEST_F(VexelApiTest, ExtensionSlotsAreFilledByTheirOwners) {
    // The list is indexed by type minus one, so type 6 sits at index 5. Its first record is 3.1
    // and the next one is 3.2.
    const vexel_api_struct *net = VexelApi::get_core_api()->extensions[VEXEL_API_NET - 1]->next; // 3.2
    // An extension's slots begin directly after the common header, which makes one header past the
    // record the address of slot 0.
    const vexel_api_function *slots = reinterpret_cast<const vexel_api_function *>(net + 1);
    // Kept so that the original functions can be restored at the end.
    const vexel_api_function before[3] = {slots[0], slots[1], slots[2]};

    const vexel_api_function functions[3] = {first_net_function, second_net_function, nullptr};
    ASSERT_EQ(VexelApi::set_extension_functions(VEXEL_API_NET, {3, 2}, functions, 3), OK);
    // Read through the pointer taken before the call, which shows that the record is filled in
    // place. A null entry is accepted and stored as well.
    EXPECT_EQ(slots[0], first_net_function);
    EXPECT_EQ(slots[1], second_net_function);
    EXPECT_EQ(slots[2], nullptr);

    // A wrong count or a version the table does not have changes nothing.
    const vexel_api_function swapped[3] = {second_net_function, first_net_function, first_net_function};
    ReportCounter reports;
    // Two functions for a record of three slots are refused as a whole, without filling the first
    // two.
    EXPECT_EQ(VexelApi::set_extension_functions(VEXEL_API_NET, {3, 2}, swapped, 2), ERR_INVALID_PARAMETER);
    EXPECT_EQ(VexelApi::set_extension_functions(VEXEL_API_NET, {3, 3}, swapped, 3), ERR_INVALID_PARAMETER);
    // Core is refused here even with an existing version number, since this call fills extension
    // records only.
    EXPECT_EQ(VexelApi::set_extension_functions(VEXEL_API_CORE, {1, 0}, swapped, 3), ERR_INVALID_PARAMETER);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].message, "Extension 6 version 3.2 has 3 slots, not 2.");
    EXPECT_EQ(reports.reports()[1].message, "The function table has no extension 6 of version 3.3.");
    // Any of the refused calls would have put the second function here, so finding the first one
    // shows that nothing was written.
    EXPECT_EQ(slots[0], first_net_function);

    ASSERT_EQ(VexelApi::set_extension_functions(VEXEL_API_NET, {3, 2}, before, 3), OK);
}

} // namespace
