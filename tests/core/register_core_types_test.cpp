#include "core/register_core_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/bind/core_bind.h"
#include "core/object/class_db.h"
#include "core/config/engine.h"
#include "core/object/object.h"
#include "core/os/time.h"
#include "core/config/project_settings.h"
#include "core/io/ip.h"
#include "core/object/reference.h"
#include "core/string/translation.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/test_environment.h"

namespace {

// A resolver that knows no names, standing in for the platform's.
class SilentIP : public IP {
public:
    SilentIP() : IP(false) {}
    void _resolve_hostname(List<IP_Address> &, const String &, Type) const override {}
    void get_local_interfaces(Map<String, Interface_Info> *) const override {}
};

// Each test runs on a start-up of its own, so that what it registers goes with it.
class CoreRegistrationTest : public testing::Test {
protected:
    CorePause paused;
    void SetUp() override { register_core_types(); }
    void TearDown() override { unregister_core_types(); }
};

TEST_F(CoreRegistrationTest, PlainClassesAreCreatedByNameAndVirtualOnesAreNot) {
    for (const char *name : {"Reference", "WeakRef", "Resource", "FuncRef", "ConfigFile", "RandomNumberGenerator",
                             "UndoRedo", "AStar", "AStar2D", "TriangleMesh", "PackedDataContainer", "MainLoop"}) {
        Object *object = ClassDB::instance(name);
        ASSERT_NE(object, nullptr) << name;
        EXPECT_TRUE(object->is_class(name)) << name;
        Variant holder(object); // frees a reference-counted object with the last holder
        if (!Object::cast_to<Reference>(object)) {
            memdelete(object);
        }
    }
    for (const char *name : {"Script", "PackedDataContainerRef"}) {
        EXPECT_EQ(ClassDB::instance(name), nullptr) << name;
    }
}

TEST_F(CoreRegistrationTest, NetworkingClassesAreMadeByNameUnderTheirParents) {
    ReportCounter reports; // these tests run without a platform: no socket for the UDP server
    const struct {
        const char *name;
        const char *parent;
    } made[] = {{"UDPServer", "Reference"},
                {"PacketPeerStream", "PacketPeer"},
                {"MultiplayerAPI", "Reference"},
                {"StreamPeerBuffer", "StreamPeer"},
                {"NetworkedMultiplayerCustom", "NetworkedMultiplayerPeer"}};
    for (const auto &c : made) {
        Object *object = ClassDB::instance(c.name);
        ASSERT_NE(object, nullptr) << c.name;
        Variant holder(object);
        EXPECT_EQ(object->get_class(), c.name);
        EXPECT_EQ(ClassDB::get_parent_class(c.name), StringName(c.parent)) << c.name;
    }
    EXPECT_EQ(ClassDB::get_parent_class("PacketPeer"), StringName("Reference"));
    // Interfaces whose implementation comes from elsewhere are never made by name.
    for (const char *name : {"StreamPeer", "PacketPeer", "NetworkedMultiplayerPeer", "IP"}) {
        EXPECT_EQ(ClassDB::instance(name), nullptr) << name;
    }
}

TEST_F(CoreRegistrationTest, CoreSingletonsArePublishedByName) {
    Engine engine;
    ProjectSettings *settings = memnew(ProjectSettings);
    TranslationServer *translations = memnew(TranslationServer);
    SilentIP *ip = memnew(SilentIP);
    register_core_singletons();

    EXPECT_TRUE(engine.has_singleton("ProjectSettings"));
    EXPECT_EQ(engine.get_singleton_object("ProjectSettings"), settings);
    ASSERT_TRUE(engine.has_singleton("Time"));
    EXPECT_EQ(engine.get_singleton_object("Time"), Time::get_singleton());
    EXPECT_EQ(engine.get_singleton_object("Marshalls"), _Marshalls::get_singleton());
    EXPECT_EQ(engine.get_singleton_object("JSON"), _JSON::get_singleton());
    EXPECT_EQ(engine.get_singleton_object("OS"), _OS::get_singleton());
    EXPECT_EQ(engine.get_singleton_object("Engine"), _Engine::get_singleton());
    EXPECT_EQ(engine.get_singleton_object("ClassDB"), _ClassDB::get_singleton());
    EXPECT_FALSE(engine.has_singleton("_OS"));
    EXPECT_FALSE(engine.has_singleton(""));

    // Settings are never created by name: a script must not replace the live ones.
    EXPECT_EQ(ClassDB::instance("ProjectSettings"), nullptr);
    EXPECT_EQ(ProjectSettings::get_singleton(), settings);

    {
        ReportCounter reports;
        EXPECT_EQ(engine.get_singleton_object("Nowhere"), nullptr);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.reports()[0].message, "Failed to retrieve non-existent singleton 'Nowhere'.");
    }

    // A later publication under a name wins the lookup; the list keeps both.
    Object other;
    engine.add_singleton(Engine::Singleton("Time", &other));
    EXPECT_EQ(engine.get_singleton_object("Time"), &other);
    List<Engine::Singleton> list;
    engine.get_singletons(&list);
    std::vector<std::string> names;
    for (const List<Engine::Singleton>::Element *e = list.front(); e; e = e->next()) {
        names.push_back(String(e->get().name).utf8().get_data());
    }
    // The documented order (no input objects without start-up).
    EXPECT_EQ(names, std::vector<std::string>({"ProjectSettings", "IP", "Geometry", "ResourceLoader", "ResourceSaver",
                                               "OS", "Engine", "ClassDB", "Marshalls", "TranslationServer", "JSON",
                                               "Time", "Time"}));

    // A null publication is present and looked up silently.
    engine.add_singleton(Engine::Singleton("IP", nullptr));
    ReportCounter reports;
    EXPECT_TRUE(engine.has_singleton("IP"));
    EXPECT_EQ(engine.get_singleton_object("IP"), nullptr);
    EXPECT_EQ(reports.count(), 0);

    memdelete(ip);
    memdelete(translations);
    memdelete(settings);
}

} // namespace
