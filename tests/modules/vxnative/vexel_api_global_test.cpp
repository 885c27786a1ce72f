// The global functions of the function table and the platform and video decoder extensions,
// called from a real library (tests/native/sample_library.c) where a library's view matters and
// through the table directly elsewhere.
#include "modules/vxnative/vexel_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "core/config/engine.h"
#include "core/global_constants.h"
#include "core/io/file_access_memory.h"
#include "core/object/reference.h"
#include "core/string/print_string.h"
#include "drivers/unix/os_unix.h"
#include "modules/vxnative/vexel_api_records.h"
#include "tests/native/sample_library_handle.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A class the tests bind, create and delete.
class ApiTarget : public Reference {
    VXCLASS(ApiTarget, Reference);

protected:
    // Binding by name lets the tests below find twice through the table and from the library
    // without its C++ type.
    static void _bind_methods() { ClassDB::bind_method("twice", &ApiTarget::twice); }
    void _notification(int p_what) {
        // The notification is sent when the object is about to be destroyed, so the count shows a
        // real deletion and not just a dropped pointer.
        if (p_what == NOTIFICATION_PREDELETE) {
            predeletes++;
        }
    }

public:
    // One count serves all instances and is not reset between tests, so a test has to compare with
    // a value read beforehand.
    static inline int predeletes = 0;
    int64_t twice(int64_t p_value) const { return 2 * p_value; }
};

class VexelApiGlobalTest : public testing::Test {
protected:
    // googletest builds a new fixture object for a test, so the OS object is made afresh and
    // exists before the registries are set up and the test body runs.
    OS_Unix os;
    // Members are initialised in the order of declaration, so api has to come before api_1_1, and
    // that before api_1_2, for the next pointers to be followed.
    const vexel_core_api *api = VexelApi::get_core_api();
    const vexel_core_1_1_api *api_1_1 = reinterpret_cast<const vexel_core_1_1_api *>(api->next);
    const vexel_core_1_2_api *api_1_2 = reinterpret_cast<const vexel_core_1_2_api *>(api_1_1->next);

    static void SetUpTestSuite() {
        if (!ClassDB::class_exists("ApiTarget")) {
            ClassDB::register_class<ApiTarget>();
        }
    }
    // Runs once the fixture's members exist, and its counterpart runs before they are destroyed,
    // so what a test registers is not carried into the next one through these registries.
    void SetUp() override { VXNative::set_up_registries(); }
    void TearDown() override { VXNative::tear_down_registries(); }
};

TEST_F(VexelApiGlobalTest, SingletonsByName) {
    Engine engine;
    Ref<ApiTarget> published;
    published.instance();
    // The engine is given a plain pointer, so published has to hold the object for as long as it
    // can be looked up.
    engine.add_singleton(Engine::Singleton("ApiTargetSingleton", published.ptr()));
    SampleLibrary library;
    // A symbol found by name carries no type, so this signature has to agree by hand with the C
    // function in the sample library. The same goes for the other function types declared in these
    // tests.
    typedef vexel_object *(*GetSingleton)(const char *);
    GetSingleton get_singleton = library.symbol<GetSingleton>("sample_get_singleton");
    EXPECT_EQ(get_singleton("ApiTargetSingleton"), published.ptr());

    ReportCounter reports;
    EXPECT_EQ(get_singleton("NoSuchSingleton"), nullptr);
    ASSERT_EQ(reports.count(), 1);
    // One report carries both texts: error holds the failed condition, message the explanation
    // with the name that was asked for.
    EXPECT_EQ(reports.error(0), "Condition \"!E\" is true. Returned: nullptr");
    EXPECT_EQ(reports.reports()[0].message, "Failed to retrieve non-existent singleton 'NoSuchSingleton'.");
}

TEST_F(VexelApiGlobalTest, ObjectsMadeCheckedCastAndDestroyedByALibrary) {
    SampleLibrary library;
    typedef vexel_object *(*Construct)(const char *);
    typedef void (*Destroy)(vexel_object *);
    typedef int (*IsValid)(const vexel_object *);
    typedef vexel_object *(*Cast)(const vexel_object *, const vexel_string_name *);
    typedef vexel_object *(*FromId)(uint64_t);
    Construct construct = library.symbol<Construct>("sample_construct");
    Destroy destroy = library.symbol<Destroy>("sample_destroy");
    IsValid is_valid = library.symbol<IsValid>("sample_is_instance_valid");
    Cast cast = library.symbol<Cast>("sample_cast");
    FromId from_id = library.symbol<FromId>("sample_instance_from_id");

    EXPECT_EQ(construct("NoSuchClass"), nullptr);
    // The object comes back as a plain pointer with no Ref around it, so this test has to destroy
    // it.
    Object *object = static_cast<Object *>(construct("ApiTarget"));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->get_class(), "ApiTarget");
    EXPECT_EQ(is_valid(object), 1);
    EXPECT_EQ(from_id(object->get_instance_id()), object);
    // No live object has the number with all bits set, so the lookup answers null.
    EXPECT_EQ(from_id(~(uint64_t)0), nullptr);

    const StringName reference_class("Reference"), resource_class("Resource"), unknown_class("NoSuchClass");
    // ApiTarget derives from Reference, so the cast succeeds and answers the same address.
    // Resource is not among its ancestors, and an unknown class or a null object gives null as
    // well.
    EXPECT_EQ(cast(object, reinterpret_cast<const vexel_string_name *>(&reference_class)), object);
    EXPECT_EQ(cast(object, reinterpret_cast<const vexel_string_name *>(&resource_class)), nullptr);
    EXPECT_EQ(cast(object, reinterpret_cast<const vexel_string_name *>(&unknown_class)), nullptr);
    EXPECT_EQ(cast(nullptr, reinterpret_cast<const vexel_string_name *>(&reference_class)), nullptr);
    EXPECT_EQ(api_1_2->vexel_get_class_tag(reinterpret_cast<const vexel_string_name *>(&unknown_class)), nullptr);

    // Not yet held by anyone: destroyed, predelete sent.
    const int predeletes = ApiTarget::predeletes;
    destroy(object);
    EXPECT_EQ(ApiTarget::predeletes, predeletes + 1);
    // The pointer no longer leads to an object. It is passed on only to ask whether a live
    // instance has this address, and must not be read.
    EXPECT_EQ(is_valid(object), 0);
}

TEST_F(VexelApiGlobalTest, AHeldReferenceIsNotDestroyed) {
    SampleLibrary library;
    typedef void (*Destroy)(vexel_object *);
    Destroy destroy = library.symbol<Destroy>("sample_destroy");
    Ref<ApiTarget> held;
    // instance() creates the object and held becomes its one holder, which gives the count of 1
    // checked at the end.
    held.instance();
    ReportCounter reports;
    destroy(held.ptr());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.reports()[0].message,
              "Can't free a Reference while references to it are held; release them instead.");
    // The address is first checked to be a live object; the count of 1 then shows that the refused
    // destroy did not take the reference away.
    EXPECT_TRUE(ObjectDB::instance_validate(held.ptr()));
    EXPECT_EQ(held->get_reference_count(), 1);
}

TEST_F(VexelApiGlobalTest, MethodBindsCallThroughVariantsAndRawPointers) {
    vexel_method_bind *bind = api->vexel_method_bind_get_method("ApiTarget", "twice");
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(api->vexel_method_bind_get_method("ApiTarget", "get_reference_count"),
              ClassDB::get_method("Reference", "get_reference_count")); // found on the ancestor
    EXPECT_EQ(api->vexel_method_bind_get_method("ApiTarget", "no_such_method"), nullptr);
    EXPECT_EQ(api->vexel_method_bind_get_method("NoSuchClass", "twice"), nullptr);

    Ref<ApiTarget> target;
    target.instance();
    const Variant argument = 21;
    const Variant *arguments[] = {&argument};
    // The fields start at -1, so finding VEXEL_CALL_ERROR_CALL_OK afterwards shows that the call
    // wrote the result.
    vexel_variant_call_error error = {-1, -1, -1};
    // The arguments are an array of pointers to Variants, not an array of Variants. The returned
    // record holds a live Variant that now belongs to this test.
    vexel_variant result = api->vexel_method_bind_call(bind, target.ptr(),
                                                       reinterpret_cast<const vexel_variant **>(arguments), 1, &error);
    EXPECT_EQ(vexel_api_value<Variant>(&result), Variant(42));
    EXPECT_EQ(error.error, VEXEL_CALL_ERROR_CALL_OK);
    // The record has no destructor of its own and is assigned again below, which would lose the
    // old value without ending it.
    vexel_api_value<Variant>(&result).~Variant();

    // An absent argument converts from Nil (0 here) and the call succeeds; a null error pointer
    // still calls.
    result = api->vexel_method_bind_call(bind, target.ptr(), nullptr, 0, &error);
    EXPECT_EQ(vexel_api_value<Variant>(&result), Variant(0));
    EXPECT_EQ(error.error, VEXEL_CALL_ERROR_CALL_OK);
    vexel_api_value<Variant>(&result).~Variant();
    result = api->vexel_method_bind_call(bind, target.ptr(), reinterpret_cast<const vexel_variant **>(arguments), 1,
                                         nullptr);
    EXPECT_EQ(vexel_api_value<Variant>(&result), Variant(42));
    vexel_api_value<Variant>(&result).~Variant();

    const int64_t raw_argument = -8;
    int64_t raw_result = 0;
    const void *raw_arguments[] = {&raw_argument};
    // This way bypasses Variant: the argument and result slots are raw memory and must have
    // exactly the type the method uses, here int64_t. Nothing is converted, and -8 gives -16.
    api->vexel_method_bind_ptrcall(bind, target.ptr(), raw_arguments, &raw_result);
    EXPECT_EQ(raw_result, -16);
}

TEST_F(VexelApiGlobalTest, ALibraryCallsABoundMethodWithVariants) {
    SampleLibrary library;
    typedef int64_t (*CallInt)(vexel_object *, const char *, const char *, int64_t, int *);
    CallInt call_int = library.symbol<CallInt>("sample_call_int");
    Ref<ApiTarget> target;
    target.instance();
    // The start value is not the -1 that the library stores when it finds no bind, so either
    // outcome below has to be written by the call.
    int error = -2;
    EXPECT_EQ(call_int(target.ptr(), "ApiTarget", "twice", 21, &error), 42);
    EXPECT_EQ(error, VEXEL_CALL_ERROR_CALL_OK);
    EXPECT_EQ(call_int(target.ptr(), "ApiTarget", "no_such_method", 21, &error), 0);
    EXPECT_EQ(error, -1); // the library found no bind
}

TEST_F(VexelApiGlobalTest, GlobalConstantsInTheEnginesOrder) {
    vexel_dictionary record = api->vexel_get_global_constants();
    // constants refers to the value inside the record, which belongs to this test. The explicit
    // destructor call at the end releases it and must stay after the last use.
    Dictionary &constants = vexel_api_value<Dictionary>(&record);
    const int count = GlobalConstants::get_global_constant_count();
    // This has to stop the test for an empty table, because count - 1 would then be used as index
    // -1.
    ASSERT_GT(count, 0);
    // Equal sizes also mean that no two constants share a name, since the second would have
    // replaced the first.
    ASSERT_EQ(constants.size(), count);
    const Array keys = constants.keys();
    // The first, middle and last entries stand in for the whole order; keys() lists them as they
    // were inserted.
    for (int i : {0, count / 2, count - 1}) {
        EXPECT_EQ(keys[i], Variant(String(GlobalConstants::get_global_constant_name(i))));
        EXPECT_EQ(constants[keys[i]], Variant((int64_t)GlobalConstants::get_global_constant_value(i)));
    }
    EXPECT_EQ(constants["OK"], Variant(0));
    constants.~Dictionary();
}

// Packs what it was handed into one number: 1 for a procedure that is not null, plus the number of
// arguments. Two arguments give 3 and none give 1, while a null procedure with two arguments would
// give 2.
vexel_variant answer_call_type(void *p_procedure, vexel_array *p_args) {
    Variant result = Variant((int64_t)(p_procedure != nullptr) + vexel_api_value<Array>(p_args).size());
    // The Variant is moved into the record, so the value passes to the caller, who has to end it.
    return vexel_api_record<vexel_variant>(std::move(result));
}

TEST_F(VexelApiGlobalTest, NativeCallTypesRegisteredThroughTheTable) {
    SampleLibrary library;
    api->vexel_register_native_call_type("answer", answer_call_type);
    Array arguments;
    ASSERT_EQ(arguments.push_back(1), OK);
    ASSERT_EQ(arguments.push_back(2), OK);
    EXPECT_EQ(library.handle()->call_native("answer", "sample_procedure", arguments), Variant(3));
}

// Ignores its arguments. The -1 cannot come from answer_call_type, which does not go below 0, so
// the two call types can be told apart by their results.
vexel_variant other_call_type(void *, vexel_array *) { return vexel_api_record<vexel_variant>(Variant(-1)); }

// Libraries register call types from whatever thread they run on while calls look them up: the
// registry is locked, so neither side sees it half changed (a race here shows under the thread
// sanitizer).
TEST_F(VexelApiGlobalTest, CallTypesRegisteredWhileOthersCall) {
    SampleLibrary library;
    api->vexel_register_native_call_type("answer", answer_call_type);
    const Array arguments;
    // The thread reaches the table through this, so it has to be joined before the test ends and
    // the fixture goes away.
    std::thread registering([this] {
        for (int i = 0; i < 200; i++) {
            // The name is new on each round, so the registry keeps growing during the lookups and
            // does not just replace one entry. The UTF-8 buffer lives until the end of this
            // statement.
            api->vexel_register_native_call_type(("other_" + itos(i)).utf8().get_data(), other_call_type);
        }
    });
    int answered = 0;
    for (int i = 0; i < 200; i++) {
        // The comparison binds tighter than the addition, so a right answer adds 1 and a wrong one
        // 0. With no arguments the right answer is 1, for the procedure alone.
        answered += library.handle()->call_native("answer", "sample_procedure", arguments) == Variant(1);
    }
    // After the join all 200 names are registered. Looking up other_199 any earlier would depend
    // on timing.
    registering.join();
    EXPECT_EQ(answered, 200);
    EXPECT_EQ(library.handle()->call_native("other_199", "sample_procedure", arguments), Variant(-1));
}

TEST_F(VexelApiGlobalTest, MemoryFromTheEnginesAllocator) {
    SampleLibrary library;
    typedef int (*Memory)();
    // The work is done inside the library, which answers 1 for success.
    EXPECT_EQ(library.symbol<Memory>("sample_memory")(), 1);

    void *block = api->vexel_realloc(nullptr, 8); // a null block allocates
    ASSERT_NE(block, nullptr);
    api->vexel_free(block);
    // Created after the block above is freed, so the single report expected here can only come
    // from freeing null.
    ReportCounter reports;
    // Unlike free in C, which accepts null silently, this call reports it.
    api->vexel_free(nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_ptr == nullptr\" is true.");
}

// Collects printed lines while it exists. The handler list is given the address of a member, and
// userdata points back at the object, so a PrintCatcher must not be copied or moved once it is
// made.
struct PrintCatcher {
    PrintHandlerList handler;
    std::vector<std::string> lines;
    // The handler takes a plain function pointer, so this is static and gets its object back from
    // the user data.
    static void on_print(void *p_self, const String &p_text, bool) {
        static_cast<PrintCatcher *>(p_self)->lines.push_back(p_text.utf8().get_data());
    }
    PrintCatcher() {
        handler.printfunc = on_print;
        handler.userdata = this;
        // The handler is added last, because it may be called as soon as it is in the list.
        add_print_handler(&handler);
    }
    // Taken out before the members are destroyed, so no later print reaches a dead object.
    ~PrintCatcher() { remove_print_handler(&handler); }
};

TEST_F(VexelApiGlobalTest, PrintingReachesTheLogAndTheErrorPrinter) {
    SampleLibrary library;
    typedef void (*Warn)(const char *);
    typedef void (*Print)(const vexel_string *);
    {
        // The block limits the catcher to the one print, so the warning and the error below cannot
        // add to its lines.
        PrintCatcher printed;
        const String text = "from the library";
        library.symbol<Print>("sample_print")(reinterpret_cast<const vexel_string *>(&text));
        ASSERT_EQ(printed.lines.size(), 1u);
        EXPECT_EQ(printed.lines[0], "from the library");
    }

    ReportCounter reports;
    // The library passes its own function name, file and line, so the values checked below have to
    // agree with sample_library.c. The error after it goes through the table directly and carries
    // the values written here.
    library.symbol<Warn>("sample_warn")("careful");
    api->vexel_print_error("broken", "a_function", "a_file.c", 7);
    ASSERT_EQ(reports.count(), 2);
    // Reports are kept in order of arrival, so the warning comes first and the error second.
    const Report warning = reports.reports()[0];
    EXPECT_EQ(warning.type, ERR_HANDLER_WARNING);
    EXPECT_EQ(warning.error, "careful");
    // The text of the warning travels as the error; the separate message stays empty.
    EXPECT_EQ(warning.message, "");
    EXPECT_EQ(warning.function, "sample_warn");
    EXPECT_EQ(warning.file, "sample_library.c");
    EXPECT_EQ(warning.line, 42);
    const Report error = reports.reports()[1];
    EXPECT_EQ(error.type, ERR_HANDLER_ERROR);
    EXPECT_EQ(error.error, "broken");
    EXPECT_EQ(error.function, "a_function");
    EXPECT_EQ(error.file, "a_file.c");
    EXPECT_EQ(error.line, 7);
}

TEST_F(VexelApiGlobalTest, PlatformSlotsAnswerNull) {
    SampleLibrary library;
    typedef int (*Check)();
    // The slots are looked at from inside the library, so its C view of the table is tested too; 1
    // is the answer when they behave as expected.
    EXPECT_EQ(library.symbol<Check>("sample_platform_slots_null")(), 1);
}

// The extension for a type number sits one slot below that number in the extensions array, hence
// the subtraction. As with the core tables, the cast relies on the right type being in that slot.
const vexel_videodecoder_api_struct *video_decoder_extension() {
    return reinterpret_cast<const vexel_videodecoder_api_struct *>(
        VexelApi::get_core_api()->extensions[VEXEL_API_VIDEODECODER - 1]);
}

TEST_F(VexelApiGlobalTest, VideoDecoderFileReadAndSeek) {
    const vexel_videodecoder_api_struct *video = video_decoder_extension();
    // Each byte equals its own offset, so finding 3 in buffer[3] shows that the read began at the
    // start of the file.
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    FileAccessMemory file;
    ASSERT_EQ(file.open_custom(bytes, sizeof(bytes)), OK);

    uint8_t buffer[16] = {};
    // A null file is answered with -1, which a caller can tell from a read of 0 bytes.
    EXPECT_EQ(video->vexel_videodecoder_file_read(nullptr, buffer, 4), -1);
    EXPECT_EQ(video->vexel_videodecoder_file_read(&file, buffer, 4), 4);
    EXPECT_EQ(buffer[3], 3);

    // The file is put at start and then moved by offset, counted from the beginning for whence 0,
    // from the current position for 1 and from the end for 2. The last two fields are the value
    // returned and the position left behind.
    struct Case {
        int64_t start, offset;
        int whence;
        int64_t result, position_after;
    };
    const Case cases[] = {
        {4, 0, 3, 10, 4},    // an unknown whence answers the length and does not move
        {4, 10, 0, 10, 10},  // to the very end
        {4, 11, 0, -1, 4},   // past the end: refused
        {4, -1, 0, -1, 4},   // before the start: refused
        {4, -4, 1, 0, 0},    // back to the start
        {4, -5, 1, -1, 4},   // before the start: refused
        {4, 3, 1, 7, 7},     // forward
        {4, -10, 2, 0, 0},   // from the end back to the start
        {4, -11, 2, -1, 4},  // before the start: refused
        {4, INT64_MIN, 2, -1, 4},
    };
    // The length is 10, so targets from 0 to 10 are accepted. From 4 with whence 1, an offset of
    // -5 leads to -1 and is refused, leaving the position at 4; with whence 2, -10 leads to 0.
    // INT64_MIN checks that the most negative offset is refused like any other target below the
    // start.
    for (const Case &c : cases) {
        // Set anew for each case, so that none depends on where the one before it ended.
        file.seek(c.start);
        EXPECT_EQ(video->vexel_videodecoder_file_seek(&file, c.offset, c.whence), c.result)
            << c.offset << " whence " << c.whence;
        // The position is unsigned, and the cast keeps the comparison with the signed expected
        // value from mixing the two.
        EXPECT_EQ((int64_t)file.get_position(), c.position_after) << c.offset << " whence " << c.whence;
    }
    EXPECT_EQ(video->vexel_videodecoder_file_seek(nullptr, 0, 0), -1);

    // A negative size reads nothing (it would overrun the buffer as a huge one).
    ReportCounter reports;
    // Starting from 0 means that a position still at 0 afterwards shows nothing was consumed.
    file.seek(0);
    EXPECT_EQ(video->vexel_videodecoder_file_read(&file, buffer, -1), -1);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(file.get_position(), 0u);
}

const char *first_decoder_name() { return "first"; }
const char *second_decoder_name() { return "second"; }
const char **first_extensions(int32_t *r_count) {
    // Static, because the caller reads the names through the returned pointer after this function
    // has ended.
    static const char *list[] = {"vxtest_a", "vxtest_shared"};
    *r_count = 2;
    return list;
}
const char **second_extensions(int32_t *r_count) {
    // Claims one of the names that first_extensions also claims, which creates the conflict under
    // test. The decoders registered in parallel use this list too.
    static const char *list[] = {"vxtest_shared"};
    *r_count = 1;
    return list;
}

TEST_F(VexelApiGlobalTest, VideoDecodersClaimExtensionsLaterOnesWin) {
    // Registration keeps the address of the interface, as the check against &second shows, so
    // these are static and stay valid beyond the test body.
    static vexel_videodecoder_interface first = {}, second = {};
    first.get_decoder_name = first_decoder_name;
    first.get_extension_list = first_extensions;
    second.get_decoder_name = second_decoder_name;
    second.get_extension_list = second_extensions;

    const vexel_videodecoder_api_struct *video = video_decoder_extension();
    // The counts and indices below are relative to this one, so decoders registered earlier do not
    // matter.
    const int before = VexelVideoDecoders::get_decoder_count();
    video->vexel_videodecoder_register_decoder(&first);
    video->vexel_videodecoder_register_decoder(&second);
    ASSERT_EQ(VexelVideoDecoders::get_decoder_count(), before + 2);
    EXPECT_EQ(VexelVideoDecoders::get_decoder_name(before), "first");
    EXPECT_EQ(VexelVideoDecoders::get_decoder_interface(before + 1), &second);
    EXPECT_EQ(VexelVideoDecoders::find_decoder("vxtest_a"), before);
    // Both decoders claim this name and the later registration takes it; vxtest_a belongs to the
    // first alone and stays with it.
    EXPECT_EQ(VexelVideoDecoders::find_decoder("vxtest_shared"), before + 1);
    // Names are looked up exactly as registered. The leading dot is not stripped, so nothing
    // matches and the answer is -1.
    EXPECT_EQ(VexelVideoDecoders::find_decoder(".vxtest_a"), -1);

    // Registrations from two threads at once each get their own index.
    static vexel_videodecoder_interface parallel[2][50] = {};
    std::thread threads[2];
    for (int t = 0; t < 2; t++) {
        // t is copied because the loop goes on changing it while the thread runs; parallel is
        // static and needs no capture.
        threads[t] = std::thread([t, video] {
            for (vexel_videodecoder_interface &decoder : parallel[t]) {
                decoder.get_decoder_name = t ? first_decoder_name : second_decoder_name;
                decoder.get_extension_list = second_extensions;
                video->vexel_videodecoder_register_decoder(&decoder);
            }
        });
    }
    // Both threads must be finished before the decoders are counted, and a std::thread destroyed
    // while joinable would end the program.
    for (std::thread &thread : threads) {
        thread.join();
    }
    // The two decoders from above plus 2 times 50 from the threads make 102. A lost registration
    // would leave the count short.
    EXPECT_EQ(VexelVideoDecoders::get_decoder_count(), before + 102);
    const int last = VexelVideoDecoders::find_decoder("vxtest_shared");
    EXPECT_GE(last, before + 2);
    const vexel_videodecoder_interface *owner = VexelVideoDecoders::get_decoder_interface(last);
    // The latest claim wins and a thread registers its entries in order, so the owner is the
    // fiftieth entry of one of the threads. Which thread finishes last is up to timing, so either
    // is accepted.
    EXPECT_TRUE(owner == &parallel[0][49] || owner == &parallel[1][49]);
}

} // namespace
