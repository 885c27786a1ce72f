#include "core/io/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/templates/pool_vector.h"
#include "core/string/translation.h"
#include "tests/test_utils/report_counter.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

std::vector<ObjectID> notified; // owners that received "resource_changed", in order

class ResOwner : public Object {
    VXCLASS(ResOwner, Object);

protected:
    static void _bind_methods() { ClassDB::bind_method("resource_changed", &ResOwner::resource_changed); }

public:
    Resource *watched = nullptr;
    bool leave_on_change = false;
    int argument_count_seen = 0; // the resource's count while the call runs

    void resource_changed(const Ref<Resource> &p_resource) {
        EXPECT_EQ(p_resource.ptr(), watched);
        argument_count_seen = p_resource->get_reference_count();
        notified.push_back(get_instance_id());
        if (leave_on_change) {
            watched->unregister_owner(this);
        }
    }
};

class ResourceTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ClassDB::register_class<ResOwner>(); }
    void SetUp() override { notified.clear(); }
    void TearDown() override { Resource::uncached_load_func = nullptr; }
};

TEST_F(ResourceTest, ReferenceCountsAndBindings) {
    Reference *fresh = memnew(Reference);
    EXPECT_EQ(fresh->get_reference_count(), 1); // before any holder
    memdelete(fresh);

    for (const char *name : {"init_ref", "reference", "unreference"}) {
        MethodBind *bind = ClassDB::get_method("Reference", name);
        ASSERT_NE(bind, nullptr) << name;
        EXPECT_EQ(bind->get_argument_count(), 0) << name;
        EXPECT_EQ(bind->get_argument_type(-1), Variant::BOOL) << name;
        EXPECT_FALSE(bind->is_const()) << name;
    }

    Ref<Reference> held;
    held.instance();
    Variant::CallError error;
    EXPECT_EQ(held->call("reference", nullptr, 0, error), Variant(true));
    EXPECT_EQ(held->get_reference_count(), 2);
    EXPECT_EQ(held->call("unreference", nullptr, 0, error), Variant(false)); // not the last count
    EXPECT_EQ(held->get_reference_count(), 1);
}

TEST_F(ResourceTest, ANewResourceOwnsNothingAndHasNoPath) {
    Ref<Resource> resource;
    resource.instance();
    EXPECT_EQ(resource->get_reference_count(), 1);
    EXPECT_TRUE(resource->get_path().empty());
    EXPECT_TRUE(resource->get_name().empty());
    EXPECT_EQ(resource->get_subindex(), 0);
    EXPECT_FALSE(resource->is_local_to_scene());
    EXPECT_EQ(resource->get_local_scene(), nullptr);
    resource->notify_change_to_owners(); // nobody to tell
    EXPECT_TRUE(notified.empty());

    List<String> extensions;
    ClassDB::get_resource_base_extensions(&extensions);
    EXPECT_NE(extensions.find("res"), nullptr);
    EXPECT_NE(extensions.find("translation"), nullptr);
}

TEST_F(ResourceTest, OwnersHearOfChangesInIdOrderAndFreedOnesAreReported) {
    Ref<Resource> resource;
    resource.instance();
    ResOwner *owners[3];
    for (ResOwner *&owner : owners) {
        owner = memnew(ResOwner);
        owner->watched = resource.ptr();
    }
    // Registered out of order; called by ascending id.
    resource->register_owner(owners[2]);
    resource->register_owner(owners[0]);
    resource->register_owner(owners[1]);
    memdelete(owners[1]);

    for (int round = 0; round < 2; round++) { // the freed owner's id stays: reported every time
        notified.clear();
        ReportCounter reports;
        resource->notify_change_to_owners();
        EXPECT_EQ(notified, (std::vector<ObjectID>{owners[0]->get_instance_id(), owners[2]->get_instance_id()}));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"!obj\" is true. Continuing.");
        EXPECT_EQ(reports.last().message, "Object was deleted, while still owning a resource.");
        EXPECT_EQ(reports.last().function, "notify_change_to_owners");
        EXPECT_EQ(reports.last().file, "core/io/resource.cpp");
    }
    EXPECT_GE(owners[0]->argument_count_seen, 2); // the call held a count of its own
    EXPECT_EQ(resource->get_reference_count(), 1);

    // An owner may leave from its handler; the others are still told.
    owners[0]->leave_on_change = true;
    notified.clear();
    ReportCounter reports;
    resource->notify_change_to_owners();
    EXPECT_EQ(notified.size(), 2u);
    notified.clear();
    resource->notify_change_to_owners();
    EXPECT_EQ(notified, (std::vector<ObjectID>{owners[2]->get_instance_id()}));

    memdelete(owners[0]);
    memdelete(owners[2]);
}

// The loader stand-in: a resource named "fresh" with a path and the local-to-scene flag.
std::vector<std::string> loads; // "path|type hint" of every load asked
Ref<Resource> load_fresh(const String &p_path, const String &p_type_hint) {
    loads.push_back(text(p_path) + "|" + text(p_type_hint));
    if (p_path.ends_with("missing.res")) {
        return Ref<Resource>();
    }
    Ref<Resource> loaded;
    loaded.instance();
    loaded->set_name("fresh");
    loaded->set_local_to_scene(true);
    loaded->set_path("res://elsewhere.res");
    return loaded;
}

TEST_F(ResourceTest, ReloadCopiesStoredPropertiesFromAFreshLoadOfItsOwnFile) {
    Resource::uncached_load_func = &load_fresh;
    loads.clear();

    struct Case {
        const char *path;
        bool loads;
        bool changes;
    };
    const Case cases[] = {
        {"", false, false},
        {"user://save.res", false, false},
        {"res://scene.tscn::3", false, false}, // embedded in another file
        {"res://missing.res", true, false},
        {"res://icon.res", true, true},
    };
    for (const Case &c : cases) {
        Ref<Resource> resource;
        resource.instance();
        resource->set_path(c.path);
        resource->set_name("old");
        loads.clear();
        resource->reload_from_path();
        EXPECT_EQ(loads.size(), c.loads ? 1u : 0u) << c.path;
        EXPECT_EQ(text(resource->get_name()), c.changes ? "fresh" : "old") << c.path;
        EXPECT_EQ(resource->is_local_to_scene(), c.changes) << c.path;
        EXPECT_EQ(text(resource->get_path()), c.path) << c.path; // never overwritten
        if (c.loads) {
            EXPECT_EQ(loads[0], std::string(c.path) + "|Resource");
        }
    }

    // Without a loader there is nothing to reload from.
    Resource::uncached_load_func = nullptr;
    Ref<Resource> resource;
    resource.instance();
    resource->set_path("res://icon.res");
    resource->reload_from_path();
    EXPECT_EQ(text(resource->get_name()), "");
}

TEST_F(ResourceTest, TranslationLooksMessagesUp) {
    Ref<Translation> plain;
    plain.instance();
    plain->add_message("Hello", "Hallo");
    plain->add_message("Hello", "Servus"); // replaces
    EXPECT_EQ(text(plain->get_message("Hello")), "Servus");
    EXPECT_EQ(plain->get_message("Bye"), StringName());

    ReportCounter reports;
    EXPECT_EQ(text(plain->get_context_message("Hello", "")), "Servus");
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(text(plain->get_context_message("Hello", "menu")), "Servus"); // the context is ignored
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Translation class doesn't handle context.");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);

    Variant::CallError error;
    const Variant source = "Hello";
    const Variant *args[1] = {&source};
    EXPECT_EQ(String(plain->call("get_message", args, 1, error)), "Servus");
}

TEST_F(ResourceTest, ContextTranslationKeepsACataloguePerContext) {
    Ref<ContextTranslation> translation;
    translation.instance();
    translation->add_message("Open", "Offen");
    translation->add_context_message("Open", "Oeffnen", "menu");
    translation->add_context_message("Close", "Schliessen", ""); // the plain catalogue

    ReportCounter reports;
    EXPECT_EQ(text(translation->get_context_message("Open", "")), "Offen");
    EXPECT_EQ(text(translation->get_context_message("Close", "")), "Schliessen");
    EXPECT_EQ(text(translation->get_context_message("Open", "menu")), "Oeffnen");
    EXPECT_EQ(translation->get_context_message("Close", "menu"), StringName());   // not in that context
    EXPECT_EQ(translation->get_context_message("Open", "toolbar"), StringName()); // no such context
    EXPECT_EQ(reports.count(), 0);
}

} // namespace
