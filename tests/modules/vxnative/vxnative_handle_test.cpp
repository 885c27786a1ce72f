// VXNative over a real shared object built from tests/native/sample_library.c.
#include "modules/vxnative/vxnative.h"

#include <gtest/gtest.h>

#include "core/config/project_settings.h"
#include "core/object/class_db.h"
#include "drivers/unix/os_unix.h"
#include "modules/vxnative/register_types.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Fixture for handles over one real shared object. The sample library counts its calls in
// variables of its own, which live as long as the process keeps the file mapped. Tests that expect
// absolute counts, such as one init call after the first initialize, therefore need every earlier
// handle to have been terminated. A test that leaves a handle open would carry its counts into the
// next one.
class VXNativeTest : public testing::Test {
protected:
    // The class database outlives this suite and is shared with the other suites of the process,
    // so a class is registered only when its name is absent.
    static void SetUpTestSuite() {
        if (!ClassDB::class_exists("VXNativeLibrary")) {
            ClassDB::register_class<VXNativeLibrary>();
        }
        if (!ClassDB::class_exists("VXNative")) {
            ClassDB::register_class<VXNative>();
        }
    }

    // As a member it is built before SetUp and destroyed after TearDown, so it exists during the
    // whole life of the registries and of the handles a test makes.
    OS_Unix os;

    // The registries must stand before a handle is initialised. The handles are locals of the test
    // body, so they are gone by the time TearDown takes the registries away.
    void SetUp() override { VXNative::set_up_registries(); }
    void TearDown() override { VXNative::tear_down_registries(); }

    // Builds a description in memory, with no description file behind it. The key "64" is chosen
    // where the platform reports that tag, and the prefix goes in front of the entry point names:
    // "other_" makes the library look for "other_vxnative_init". Each call gives a new object, but
    // all of them name the same shared object.
    static Ref<VXNativeLibrary> description(bool p_load_once, const char *p_prefix = "vexel_") {
        Ref<VXNativeLibrary> library;
        library.instance();
        library->set_load_once(p_load_once);
        library->set_symbol_prefix(p_prefix);
        library->set("entry/64", VEXEL_SAMPLE_NATIVE);
        return library;
    }

    // Gives the handle its library but does not initialise it. The library has to be right here,
    // since a handle that has one refuses another.
    static Ref<VXNative> handle(const Ref<VXNativeLibrary> &p_library) {
        Ref<VXNative> native;
        native.instance();
        native->set_library(p_library);
        return native;
    }

    // A counter of the sample library, read through a handle that is initialised.
    static int counter(const Ref<VXNative> &p_native, const char *p_name) {
        // The symbol is the address of the counter itself, so every call reads its present value.
        // A failed lookup leaves null, which gives -1 instead of a read through null.
        void *address = nullptr;
        EXPECT_EQ(p_native->get_symbol(p_name, address, false), OK);
        return address ? *(int *)address : -1;
    }
};

// Both handles use one description with load_once set. The first calls the init entry, the second
// only joins it, so the count stays at 1 while the path has 2 users. The first terminate takes one
// user away without calling the library; the second takes the last, and the path leaves
// loaded_libraries.
TEST_F(VXNativeTest, LoadOnceHandlesShareTheFileAndTheLastTerminates) {
    Ref<VXNativeLibrary> library = description(true);
    Ref<VXNative> first = handle(library);
    Ref<VXNative> second = handle(library);
    ASSERT_TRUE(first->initialize());
    ASSERT_TRUE(second->initialize());
    EXPECT_EQ(counter(second, "sample_init_calls"), 1);
    ASSERT_TRUE(VXNative::loaded_libraries->has(VEXEL_SAMPLE_NATIVE));
    EXPECT_EQ(VXNative::loaded_libraries->getptr(VEXEL_SAMPLE_NATIVE)->size(), 2);

    // What the library was handed.
    void *address = nullptr;
    ASSERT_EQ(first->get_symbol("sample_last_init", address, false), OK);
    // The symbol is an options struct inside the library, so its address is used as it is, with no
    // further dereference. It can be read only while the file stays mapped, here through the first
    // handle.
    const vexel_vxnative_init_options *options = (const vexel_vxnative_init_options *)address;
    EXPECT_FALSE(options->in_editor);
    EXPECT_EQ(options->core_api_hash, 0u);
    EXPECT_EQ(options->vxn_library, library.ptr());
    EXPECT_NE(options->report_loading_error, nullptr);

    EXPECT_TRUE(second->terminate());
    EXPECT_EQ(counter(first, "sample_terminate_calls"), 0);
    // A terminated sharer no longer calls into the file, which the last user closes below.
    Array arguments;
    ReportCounter reports;
    EXPECT_EQ(second->call_native("standard_varcall", "sample_procedure", arguments), Variant());
    ASSERT_EQ(first->get_symbol("sample_last_args", address, false), OK);
    // The procedure records the address of the array it is given. Had the call above gone through,
    // that address would be the one of this array.
    EXPECT_NE(*(void **)address, (void *)&arguments);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(first->terminate());
    EXPECT_FALSE(VXNative::loaded_libraries->has(VEXEL_SAMPLE_NATIVE));
    EXPECT_FALSE(first->is_initialized());
    // No handle holds the file open any more, so a call that got through could land in unmapped
    // code. The refused call still answers nil without a report.
    EXPECT_EQ(second->call_native("standard_varcall", "sample_procedure", arguments), Variant());
    EXPECT_EQ(reports.count(), 0);
}

// With load_once off, sharing a path does not join the handles: each initialize calls the init
// entry, each terminate calls the terminate entry, and the path never enters loaded_libraries.
// Every count is read through a handle that is still initialised, which is why the reader changes
// as the handles end.
TEST_F(VXNativeTest, WithoutLoadOnceEachHandleCallsBothEntryPoints) {
    Ref<VXNative> first = handle(description(false));
    Ref<VXNative> second = handle(description(false));
    ASSERT_TRUE(first->initialize());
    ASSERT_TRUE(second->initialize());
    // dlopen shares the one mapping in the process, so the counters are shared too.
    EXPECT_EQ(counter(first, "sample_init_calls"), 2);
    EXPECT_FALSE(VXNative::loaded_libraries->has(VEXEL_SAMPLE_NATIVE));
    EXPECT_TRUE(first->terminate());
    EXPECT_EQ(counter(second, "sample_terminate_calls"), 1);
    Ref<VXNative> keep = handle(description(false)); // keeps the file mapped to read the count after
    ASSERT_TRUE(keep->initialize());
    EXPECT_TRUE(second->terminate());
    // The 2 are the calls of first and second. Initialising the third handle raised only the init
    // count.
    EXPECT_EQ(counter(keep, "sample_terminate_calls"), 2);
    EXPECT_TRUE(keep->terminate());
}

TEST_F(VXNativeTest, OtherPrefixWithoutTerminateEntryPoint) {
    Ref<VXNative> native = handle(description(false, "other_"));
    ASSERT_TRUE(native->initialize());
    Ref<VXNative> reader = handle(description(false));
    ASSERT_TRUE(reader->initialize());
    // One call came through the init entry with the other prefix and one through the reader's own,
    // and both raised the same counter.
    EXPECT_EQ(counter(reader, "sample_init_calls"), 2);
    ReportCounter reports;
    EXPECT_TRUE(native->terminate()); // "other_vxnative_terminate" is missing: silent success
    EXPECT_EQ(reports.count(), 0);
    EXPECT_TRUE(reader->terminate());
}

TEST_F(VXNativeTest, CallNativeThroughTheStandardCallType) {
    Ref<VXNative> native = handle(description(false));
    ASSERT_TRUE(native->initialize());
    Array arguments;
    ASSERT_EQ(arguments.push_back(7), OK);
    // A successful call to this procedure also gives nil, as the failing calls below do. The
    // return value cannot tell them apart, so the recorded argument address and the reports do.
    EXPECT_EQ(native->call_native("standard_varcall", "sample_procedure", arguments), Variant());
    void *address = nullptr;
    ASSERT_EQ(native->get_symbol("sample_last_args", address, false), OK);
    // The symbol holds a pointer, hence the one dereference. Equal addresses show that the very
    // array passed to call_native reached the procedure, not a copy of it.
    EXPECT_EQ(*(void **)address, (void *)&arguments);

    ReportCounter reports;
    EXPECT_EQ(native->call_native("no_such_type", "sample_procedure", arguments), Variant());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_NE(reports.error(0).find("No handler for native call type \"no_such_type\" found"), std::string::npos);
    EXPECT_EQ(native->call_native("standard_varcall", "no_such_procedure", arguments), Variant());
    // The count is running: one report for the unknown call type, and one more for a known type
    // whose procedure is not in the library.
    EXPECT_EQ(reports.count(), 2);
    EXPECT_TRUE(native->terminate());
}

TEST_F(VXNativeTest, RefusalsAndTheirMessages) {
    struct Case {
        Ref<VXNativeLibrary> library;
        const char *message;
    };
    Ref<VXNativeLibrary> elsewhere;
    elsewhere.instance();
    elsewhere->set("entry/no_such_tag", VEXEL_SAMPLE_NATIVE);
    Ref<VXNativeLibrary> missing_file;
    missing_file.instance();
    missing_file->set("entry/64", "/nonexistent/libnothing.so");
    Ref<VXNativeLibrary> no_init = description(false, "absent_");
    // The cases fail at successive stages of initialize: no description, a description without a
    // key for this platform, a path that cannot be opened, and an opened file without the init
    // symbol. The last looks for "absent_" followed by "vxnative_init".
    const Case cases[] = {
        {Ref<VXNativeLibrary>(), "No library set, can't initialize VXNative object"},
        {elsewhere, "No library set for this platform"},
        {missing_file, "Can't open dynamic library: /nonexistent/libnothing.so"},
        {no_init, "Failed to obtain absent_vxnative_init symbol"},
    };
    for (const Case &c : cases) {
        Ref<VXNative> native = handle(c.library);
        ReportCounter reports;
        EXPECT_FALSE(native->initialize()) << c.message;
        // Other reports may come before the one that names the cause, so at least one is required
        // and only the last is searched.
        ASSERT_GE(reports.count(), 1) << c.message;
        const Report last = reports.last();
        // The text may stand in either field of the report, so both are joined before the search.
        EXPECT_NE((last.error + " " + last.message).find(c.message), std::string::npos) << last.error << last.message;
        EXPECT_FALSE(native->is_initialized());
    }

    Ref<VXNative> native = handle(description(true));
    ReportCounter reports;
    void *address = nullptr;
    EXPECT_EQ(native->get_symbol("sample_init_calls", address, false), ERR_CANT_OPEN);
    EXPECT_FALSE(native->terminate());
    // The handle already has a library, so this is the third refusal, after get_symbol and
    // terminate on a handle that was never initialised. The new description has load_once off, so
    // reading true below shows that the first was kept.
    native->set_library(description(false));
    EXPECT_EQ(reports.count(), 3);
    EXPECT_TRUE(native->get_library()->should_load_once()); // the first one kept
}

TEST_F(VXNativeTest, ReportersNameTheLibraryAndTheVersions) {
    Ref<VXNative> native = handle(description(false));
    ASSERT_TRUE(native->initialize());
    void *address = nullptr;
    ASSERT_EQ(native->get_symbol("sample_last_init", address, false), OK);
    const vexel_vxnative_init_options options = *(const vexel_vxnative_init_options *)address;
    ReportCounter reports;
    // The wanted version comes first and the one found second: {1, 1} and {1, 0} are reported as
    // "Got version 1.0 but needs 1.1".
    options.report_version_mismatch(options.vxn_library, "nativescript", {1, 1}, {1, 0});
    options.report_loading_error(options.vxn_library, "bad things");
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), std::string("Error loading VXNative file ") + VEXEL_SAMPLE_NATIVE +
                                    ": Extension \"nativescript\" can't be loaded.\nGot version 1.0 but needs 1.1!");
    EXPECT_EQ(reports.error(1), std::string("Error loading VXNative file ") + VEXEL_SAMPLE_NATIVE + ": bad things");
    EXPECT_EQ(reports.reports()[0].function, "vxnative_init");
    EXPECT_EQ(reports.reports()[0].line, 0);
    EXPECT_TRUE(native->terminate());
}

} // namespace

// The project's singleton libraries: a listed path that is also disabled is not loaded, one that
// cannot be loaded is skipped, a library without the singleton entry is reported and dropped, and
// the others have their entry called once; at the end each started one is terminated.
TEST_F(VXNativeTest, SingletonLibrariesStartInTheListedOrderAndEndFirst) {
    Ref<VXNative> reader = handle(description(false)); // keeps the file mapped to read its counters
    ASSERT_TRUE(reader->initialize());
    // Both counts are taken after the reader's own init, so the checks below compare differences
    // and do not depend on what was counted before.
    const int inits = counter(reader, "sample_init_calls");
    const int terminates = counter(reader, "sample_terminate_calls");

    Ref<VXNativeLibrary> started = description(false);
    // No file is written for any of these paths. The path set here is what lets the start find the
    // description by its listed name.
    started->set_path("res://singleton_started.vxnlib");
    Ref<VXNativeLibrary> no_entry = description(false, "other_");
    no_entry->set_path("res://singleton_no_entry.vxnlib");
    Ref<VXNativeLibrary> disabled = description(false);
    disabled->set_path("res://singleton_disabled.vxnlib");
    Array singletons;
    // The entries that fail stand before the one that starts, so its start shows that a failure
    // does not end the walk. It also leaves the missing entry's report as the last one.
    for (const char *path : {"res://singleton_disabled.vxnlib", "res://singleton_missing.vxnlib",
                             "res://singleton_no_entry.vxnlib", "res://singleton_started.vxnlib"}) {
        ASSERT_EQ(singletons.push_back(String(path)), OK);
    }
    Array off;
    ASSERT_EQ(off.push_back(String("res://singleton_disabled.vxnlib")), OK);
    // Settings are made only when the process has none, and the new object becomes the singleton
    // read on the next line. Only an object made here is deleted at the end.
    ProjectSettings *owned_settings = ProjectSettings::get_singleton() ? nullptr : memnew(ProjectSettings);
    ProjectSettings *settings = ProjectSettings::get_singleton();
    settings->set("vxnative/singletons", singletons);
    settings->set("vxnative/singletons_disabled", off);

    {
        ReportCounter reports;
        vxnative_start_singleton_libraries();
        EXPECT_EQ(counter(reader, "sample_singleton_calls"), 1);
        // Initialised: the one without the entry (its init forwards to the sample's) and the
        // started one; the disabled one never.
        EXPECT_EQ(counter(reader, "sample_init_calls"), inits + 2);
        ASSERT_GE(reports.count(), 2); // the missing file's reports, then the missing entry's
        EXPECT_EQ(reports.last().error,
                  std::string("No other_vxnative_singleton in \"") + VEXEL_SAMPLE_NATIVE + "\" found");
    }
    EXPECT_EQ(counter(reader, "sample_terminate_calls"), terminates); // "other_" has no terminate entry

    vxnative_end_singleton_libraries();
    // One more call, from the started library; the one dropped during the start is not ended
    // again.
    EXPECT_EQ(counter(reader, "sample_terminate_calls"), terminates + 1);
    EXPECT_EQ(counter(reader, "sample_singleton_calls"), 1);
    vxnative_end_singleton_libraries(); // the list is empty now: nothing more ends
    EXPECT_EQ(counter(reader, "sample_terminate_calls"), terminates + 1);

    // Settings that existed before this test live on after it, so the two keys must not stay
    // behind.
    settings->clear("vxnative/singletons");
    settings->clear("vxnative/singletons_disabled");
    if (owned_settings) {
        memdelete(owned_settings);
    }
    EXPECT_TRUE(reader->terminate());
}
