/*
 * Pins what the engine object reports about itself: version data, donor tiers, registered
 * singletons and its rate setters. The fixture gives each test its own Engine. Dictionary contents
 * are compared as ordered key vectors, so a moved key fails as surely as a missing one. Where a
 * call is expected to report an error, a ReportCounter is created just before it, so its count
 * leaves out the set-up steps.
 */
#include "core/config/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/variant.h"
#include "core/object/object.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

std::vector<std::string> keys_of(const Dictionary &p_dictionary) {
    List<Variant> keys;
    p_dictionary.get_key_list(&keys);
    std::vector<std::string> out;
    for (const List<Variant>::Element *key = keys.front(); key; key = key->next()) {
        out.push_back(text(key->get()));
    }
    return out;
}

class EngineTest : public testing::Test {
protected:
    // gtest builds a new fixture for each test, so tests do not share an Engine or what was
    // registered on it.
    Engine engine;
};

} // namespace

TEST_F(EngineTest, IsTheSingletonWhileAlive) {
    EXPECT_EQ(Engine::get_singleton(), &engine);
}

TEST_F(EngineTest, VersionInfoKeysValuesAndOrder) {
    const Dictionary info = engine.get_version_info();
    EXPECT_EQ(keys_of(info), (std::vector<std::string>{"major", "minor", "patch", "hex", "status", "build", "year",
                                                       "hash", "string"}));
    struct Entry {
        const char *key;
        Variant value;
    };
    // "hash" has no row because it depends on the build; it is checked by shape further down.
    // Types are compared as well as values, so a 3 stored as a real fails even where it would
    // compare equal to the integer.
    const Entry entries[] = {
        {"major", 3},      {"minor", 5},          {"patch", 0},   {"hex", 0x030500},
        {"status", "rc8"}, {"build", "official"}, {"year", 2022}, {"string", "3.5-rc8 (official)"},
    };
    for (const Entry &entry : entries) {
        const Variant value = info.value_or_nil(entry.key);
        EXPECT_EQ(value.get_type(), entry.value.get_type()) << entry.key;
        EXPECT_TRUE(value == entry.value) << entry.key << ": " << text(value);
    }

    // A build revision is 40 lowercase hexadecimal digits; a build without one says "unknown".
    const String hash = info.value_or_nil("hash");
    if (hash != "unknown") {
        ASSERT_EQ(hash.length(), 40) << text(hash);
        for (int i = 0; i < hash.length(); i++) {
            EXPECT_TRUE((hash[i] >= '0' && hash[i] <= '9') || (hash[i] >= 'a' && hash[i] <= 'f')) << text(hash);
        }
    }

    // Each call builds a new dictionary.
    Dictionary again = engine.get_version_info();
    again["major"] = 4;
    EXPECT_EQ((int)engine.get_version_info()["major"], 3);
}

TEST_F(EngineTest, VersionStringShowsPatchOnlyWhenNotZero) {
    Dictionary info = engine.get_version_info();
    // The composer works from the dictionary it is handed, so patch can be altered here without
    // touching the engine: 2 adds ".2", while 0 drops the third number.
    info["patch"] = 2;
    EXPECT_EQ(text(Engine::_compose_version_string(info)), "3.5.2-rc8 (official)");
    info["patch"] = 0;
    EXPECT_EQ(text(Engine::_compose_version_string(info)), "3.5-rc8 (official)");
}

TEST_F(EngineTest, DonorInfoHasEveryTierAsAnArray) {
    const Dictionary donors = engine.get_donor_info();
    EXPECT_EQ(keys_of(donors),
              (std::vector<std::string>{"platinum_sponsors", "gold_sponsors", "silver_sponsors", "bronze_sponsors",
                                        "mini_sponsors", "gold_donors", "silver_donors", "bronze_donors"}));
    for (const std::string &key : keys_of(donors)) {
        const Variant tier = donors.value_or_nil(String(key.c_str()));
        ASSERT_EQ(tier.get_type(), Variant::ARRAY) << key;
        EXPECT_TRUE(Array(tier).empty()) << key;
    }
}

TEST_F(EngineTest, SingletonsListEveryRegistrationAndResolveToTheLast) {
    List<Engine::Singleton> listed;
    // The seeded entry separates "left alone" from "cleared": a call that emptied the list would
    // give size 0.
    listed.push_back(Engine::Singleton("Kept", nullptr));
    engine.get_singletons(&listed);
    EXPECT_EQ(listed.size(), 1); // none registered: the list is left as it was

    Object first;
    Object second;
    engine.add_singleton(Engine::Singleton("Twice", &first));
    engine.add_singleton(Engine::Singleton("Twice", &second));
    // "Kept" is dropped so that indexes 0 and 1 are the two registrations.
    listed.clear();
    engine.get_singletons(&listed);
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].ptr, &first);
    EXPECT_EQ(listed[1].ptr, &second);
    EXPECT_EQ(engine.get_singleton_object("Twice"), &second);
}

TEST_F(EngineTest, APublishedSingletonIsNotFreedByName) {
    Object *server = memnew(Object);
    // The id is taken up front so ObjectDB can tell whether the object is still alive after the
    // refused call.
    const ObjectID id = server->get_instance_id();
    engine.add_singleton(Engine::Singleton("Server", server));
    ReportCounter reports;
    Variant::CallError error;
    server->call("free", nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    ASSERT_EQ(reports.count(), 1);
    // The message names the object's class, Object, not the name "Server" it was registered under.
    EXPECT_EQ(reports.last().message, "Can't free the singleton 'Object'; the engine owns it.");
    EXPECT_EQ(ObjectDB::get_instance(id), server);
    memdelete(server); // the owner's own delete is not refused

    Object plain;
    EXPECT_FALSE(Engine::is_singleton_object(&plain));
}

TEST_F(EngineTest, RatesRefuseOrClampBadValues) {
    engine.set_iterations_per_second(30);
    ReportCounter reports;
    engine.set_iterations_per_second(0); // reported, the old rate stays
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Engine iterations per second must be greater than 0.");
    EXPECT_EQ(engine.get_iterations_per_second(), 30);
    // A negative frame rate is accepted and stored as 0, unlike the refused iteration rate, which
    // leaves 30 in place.
    engine.set_target_fps(-5);
    EXPECT_EQ(engine.get_target_fps(), 0);
}
