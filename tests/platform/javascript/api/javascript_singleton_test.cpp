/*
 * Checks that registration publishes the JavaScript singleton and that its methods give fixed
 * empty or unavailable answers without reporting anything. Each test gets a fresh Engine,
 * registers the API and looks the singleton up by name, and the teardown undoes this in reverse.
 * Methods are mostly reached through call() with their names, so argument binding is exercised
 * too.
 */
#include "platform/javascript/api/javascript_singleton.h"

#include <gtest/gtest.h>

#include "core/config/engine.h"
#include "core/object/class_db.h"
#include "tests/test_utils/report_counter.h"

namespace {

class JavaScriptTest : public ::testing::Test {
protected:
    Engine *engine = nullptr;
    // Borrowed from the engine's singleton list and not deleted by the tests. It is null if
    // registration published nothing, so each test asserts it first.
    JavaScript *js = nullptr;

    void SetUp() override {
        engine = memnew(Engine);
        // The engine must exist by now, because the singleton is published in it and looked up
        // there next.
        register_javascript_api();
        js = Object::cast_to<JavaScript>(engine->get_singleton_object("JavaScript"));
    }
    void TearDown() override {
        unregister_javascript_api();
        memdelete(engine);
    }
};

TEST_F(JavaScriptTest, StartUpPublishesTheOneVirtualSingleton) {
    ASSERT_NE(js, nullptr);
    EXPECT_EQ(JavaScript::get_singleton(), js);
    for (const char *name : {"JavaScript", "JavaScriptObject"}) {
        EXPECT_TRUE(ClassDB::class_exists(name)) << name;
        // The name is known to ClassDB, yet no instance can be made through it.
        EXPECT_FALSE(ClassDB::can_instance(name)) << name;
    }
    EXPECT_TRUE(ClassDB::has_signal("JavaScript", "pwa_update_available"));

    // A second object is reported, keeps the first as the singleton and still answers.
    ReportCounter reports;
    JavaScript *second = memnew(JavaScript);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"singleton != nullptr\" is true.");
    EXPECT_EQ(reports.last().message, "JavaScript singleton already exist.");
    EXPECT_EQ(JavaScript::get_singleton(), js);
    // The plain number pins the value a script sees; the next test compares the same call with
    // ERR_UNAVAILABLE.
    EXPECT_EQ(int64_t(second->call("pwa_update")), 2);
    memdelete(second);
    EXPECT_EQ(JavaScript::get_singleton(), js);
}

TEST_F(JavaScriptTest, EveryCallGivesItsFixedAnswer) {
    ASSERT_NE(js, nullptr);
    ReportCounter reports;
    EXPECT_EQ(js->call("eval", "1 + 1").get_type(), Variant::NIL);
    EXPECT_EQ(js->call("eval", "window.close()", true).get_type(), Variant::NIL);
    EXPECT_EQ(js->call("get_interface", "console").operator Object *(), nullptr);
    EXPECT_EQ(js->call("create_callback", js, "free").operator Object *(), nullptr);
    PoolVector<uint8_t> bytes;
    ASSERT_EQ(bytes.resize(4), OK);
    EXPECT_EQ(js->call("download_buffer", bytes, "save.bin").get_type(), Variant::NIL);
    EXPECT_EQ(bool(js->call("pwa_needs_update")), false);
    EXPECT_EQ(int64_t(js->call("pwa_update")), int64_t(ERR_UNAVAILABLE));
    EXPECT_EQ(reports.count(), 0);

    const MethodBind *download = ClassDB::get_method("JavaScript", "download_buffer");
    ASSERT_NE(download, nullptr);
    // Indices count from 0, so this is the third parameter, which the call above left out.
    EXPECT_EQ(download->get_default_argument(2), Variant("application/octet-stream"));
    const MethodBind *eval = ClassDB::get_method("JavaScript", "eval");
    ASSERT_NE(eval, nullptr);
    EXPECT_EQ(eval->get_default_argument(1), Variant(false));
}

TEST_F(JavaScriptTest, CreateObjectRefusesAMissingOrNonStringNameThroughTheCallError) {
    ASSERT_NE(js, nullptr);
    ReportCounter reports;
    const Variant five = 5, name = "Date", extra = 2024;
    // The argument index is compared only for failures and the expected type only for the invalid
    // argument, so -1 and the NIL entries are just fillers.
    const struct {
        std::vector<const Variant *> args;
        Variant::CallError::Error error;
        int argument;
        Variant::Type expected;
    } cases[] = {
        {{}, Variant::CallError::CALL_ERROR_TOO_FEW_ARGUMENTS, 0, Variant::NIL},
        {{&five}, Variant::CallError::CALL_ERROR_INVALID_ARGUMENT, 0, Variant::STRING},
        {{&name, &extra}, Variant::CallError::CALL_OK, -1, Variant::NIL},
    };
    for (const auto &c : cases) {
        Variant::CallError ce;
        const Variant result = js->call("create_object", c.args.empty() ? nullptr : (const Variant **)c.args.data(),
                                        int(c.args.size()), ce);
        EXPECT_EQ(ce.error, c.error);
        if (c.error != Variant::CallError::CALL_OK) {
            EXPECT_EQ(ce.argument, c.argument);
        }
        if (c.error == Variant::CallError::CALL_ERROR_INVALID_ARGUMENT) {
            EXPECT_EQ(ce.expected, c.expected);
        }
        if (c.error == Variant::CallError::CALL_OK) {
            // Success gives an OBJECT that holds null, which is not the same as NIL.
            EXPECT_EQ(result.get_type(), Variant::OBJECT);
            EXPECT_EQ(result.operator Object *(), nullptr);
        }
    }
    EXPECT_EQ(reports.count(), 0); // nothing printed
}

} // namespace
