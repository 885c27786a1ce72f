#include "core/io/resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/object/class_db.h"
#include "core/templates/pool_vector.h"
#include "core/string/translation.h"
#include "tests/test_utils/report_counter.h"
#include "core/io/resource_loader.h"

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
    // A plain pointer adds no count, so the owner does not disturb the checks on the resource's
    // reference count.
    Resource *watched = nullptr;
    bool leave_on_change = false;
    int argument_count_seen = 0; // the resource's count while the call runs

    // Runs in the middle of the resource's notification loop. It logs its id before it may
    // unregister, so an owner that leaves during the call still shows up in that round.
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
    Resource::UncachedLoadFunc saved_load_func = nullptr;
    void SetUp() override {
        notified.clear();
        saved_load_func = Resource::uncached_load_func;
    }
    void TearDown() override { Resource::uncached_load_func = saved_load_func; }
};

TEST_F(ResourceTest, ReferenceCountsAndBindings) {
    Reference *fresh = memnew(Reference);
    EXPECT_EQ(fresh->get_reference_count(), 1); // before any holder
    // No Ref ever took this object, so it has to be deleted by hand.
    memdelete(fresh);

    for (const char *name : {"init_ref", "reference", "unreference"}) {
        MethodBind *bind = ClassDB::get_method("Reference", name);
        ASSERT_NE(bind, nullptr) << name;
        EXPECT_EQ(bind->get_argument_count(), 0) << name;
        // Index -1 asks for the return type instead of an argument; the calls further down do
        // return a bool.
        EXPECT_EQ(bind->get_argument_type(-1), Variant::BOOL) << name;
        EXPECT_FALSE(bind->is_const()) << name;
    }

    Ref<Reference> held;
    held.instance();
    Variant::CallError error;
    // Takes a count by hand, from 1 to 2. The unreference below gives it back, so the release by
    // held remains the one that frees the object.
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
    // A reference to the pointer, so the loop fills the array itself. Creating the owners in turn
    // makes their ids rise with the index, which the expected order relies on.
    for (ResOwner *&owner : owners) {
        owner = memnew(ResOwner);
        owner->watched = resource.ptr();
    }
    // Registered out of order; called by ascending id.
    resource->register_owner(owners[2]);
    resource->register_owner(owners[0]);
    resource->register_owner(owners[1]);
    // Freed without unregistering, so the resource keeps an id that no longer leads to an object.
    memdelete(owners[1]);

    for (int round = 0; round < 2; round++) { // the freed owner's id stays: reported every time
        notified.clear();
        // A new counter for each round, so the single report has to come from this round's call
        // and not from the one before.
        ReportCounter reports;
        resource->notify_change_to_owners();
        EXPECT_EQ(notified, (std::vector<ObjectID>{owners[0]->get_instance_id(), owners[2]->get_instance_id()}));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"!obj\" is true. Continuing.");
        EXPECT_EQ(reports.last().message, "Object was deleted, while still owning a resource.");
        EXPECT_EQ(reports.last().function, "notify_change_to_owners");
        EXPECT_EQ(reports.last().file, "core/io/resource.cpp");
    }
    // One count belongs to the Ref in this test and one to the argument, which makes at least 2
    // during the call. The check after it shows that the extra count was given back.
    EXPECT_GE(owners[0]->argument_count_seen, 2); // the call held a count of its own
    EXPECT_EQ(resource->get_reference_count(), 1);

    // An owner may leave from its handler; the others are still told.
    owners[0]->leave_on_change = true;
    notified.clear();
    // Catches the reports about the freed owner during the two calls below; the checks here look
    // only at who was told.
    ReportCounter reports;
    // First call: owner 0 logs itself and leaves, then owner 2 logs, giving 2 entries. The second
    // call reaches owner 2 alone. Removing an owner during the loop must therefore not upset the
    // rest of the pass.
    resource->notify_change_to_owners();
    EXPECT_EQ(notified.size(), 2u);
    notified.clear();
    resource->notify_change_to_owners();
    EXPECT_EQ(notified, (std::vector<ObjectID>{owners[2]->get_instance_id()}));

    memdelete(owners[0]);
    memdelete(owners[2]);
}

TEST_F(ResourceTest, DestroyingAResourceThatIsStillOwnedWarnsOnceAndCompletes) {
    // A bare Object is enough as owner, because no change is announced and no handler is needed.
    Object *owner = memnew(Object);
    ReportCounter reports;
    {
        // The inner scope drops the last Ref while the counter is still listening, so the
        // destructor's warning is caught.
        Ref<Resource> resource;
        resource.instance();
        resource->register_owner(owner);
    }
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Resource is still owned.");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);
    EXPECT_EQ(reports.last().function, "~Resource");
    EXPECT_EQ(reports.last().file, "core/io/resource.cpp");
    memdelete(owner);
}

// The loader stand-in: a resource named "fresh" with a path and the local-to-scene flag.
std::vector<std::string> loads; // "path|type hint" of every load asked
// Logs before it looks at the path, so a load that fails is counted too. The returned resource
// differs from the test's one in name, flag and path, which shows what a reload copies and what it
// leaves alone.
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

    // The member loads says whether the loader should be asked, and changes whether the properties
    // should come over. They differ for missing.res, where the loader is asked but returns null.
    // In the loop, plain loads is the log and c.loads the expectation.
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
        // The flag starts out false and only the fresh resource sets it, so it must be true
        // exactly where the name became "fresh".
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
    // The name was never set on this resource, so an empty one means that nothing was copied.
    EXPECT_EQ(text(resource->get_name()), "");
}

TEST_F(ResourceTest, TranslationLooksMessagesUp) {
    Ref<Translation> plain;
    plain.instance();
    plain->add_message("Hello", "Hallo");
    plain->add_message("Hello", "Servus"); // replaces
    EXPECT_EQ(text(plain->get_message("Hello")), "Servus");
    // An unknown message gives an empty name and not the source text, so a caller can tell that
    // there is no translation.
    EXPECT_EQ(plain->get_message("Bye"), StringName());

    ReportCounter reports;
    // An empty context counts as no context and stays silent. With "menu" the same message comes
    // back, along with one warning.
    EXPECT_EQ(text(plain->get_context_message("Hello", "")), "Servus");
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(text(plain->get_context_message("Hello", "menu")), "Servus"); // the context is ignored
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().error, "Translation class doesn't handle context.");
    EXPECT_EQ(reports.last().type, ERR_HANDLER_WARNING);

    Variant::CallError error;
    const Variant source = "Hello";
    // The call takes an array of pointers to its arguments, so source has to stay alive until it
    // returns.
    const Variant *args[1] = {&source};
    EXPECT_EQ(String(plain->call("get_message", args, 1, error)), "Servus");
}

TEST_F(ResourceTest, ContextTranslationKeepsACataloguePerContext) {
    Ref<ContextTranslation> translation;
    translation.instance();
    // Goes into the same catalogue as the entry with the empty context below. "Open" under "menu"
    // is kept apart, so its two translations do not replace each other.
    translation->add_message("Open", "Offen");
    translation->add_context_message("Open", "Oeffnen", "menu");
    translation->add_context_message("Close", "Schliessen", ""); // the plain catalogue

    ReportCounter reports;
    EXPECT_EQ(text(translation->get_context_message("Open", "")), "Offen");
    EXPECT_EQ(text(translation->get_context_message("Close", "")), "Schliessen");
    EXPECT_EQ(text(translation->get_context_message("Open", "menu")), "Oeffnen");
    // "Close" exists in the plain catalogue, yet the lookup under "menu" does not fall back to it.
    EXPECT_EQ(translation->get_context_message("Close", "menu"), StringName());   // not in that context
    EXPECT_EQ(translation->get_context_message("Open", "toolbar"), StringName()); // no such context
    EXPECT_EQ(reports.count(), 0);
}

// A resource that announces its first state from its constructor, before any Ref holds it.
class AnnouncingResource : public Resource {
    VXCLASS(AnnouncingResource, Resource);

public:
    // No owner can have registered yet, so nobody is told. The call matters for the temporary
    // count it may take and drop while the object is still being built.
    AnnouncingResource() { notify_change_to_owners(); }
};

TEST_F(ResourceTest, NotifyingFromTheConstructorKeepsTheResourceAlive) {
    Ref<AnnouncingResource> resource;
    resource.instance(); // a count dropped back to 0 inside the constructor would free it here
    ASSERT_TRUE(resource.is_valid());
    EXPECT_EQ(resource->get_reference_count(), 1);
}

// A resource with a sub-resource, a shared-unless-told one, a container and a plain value.
class Holder : public Resource {
    VXCLASS(Holder, Resource);

public:
    Ref<Resource> sub;
    Ref<Resource> own; // not shared even by a shallow duplicate
    Array list;
    int number = 0;
    int path_changes = 0;

protected:
    // Counts the callbacks, so tests can tell a real path change from one that was ignored or
    // refused.
    void on_path_changed() override { path_changes++; }
    // Exposes the four data fields as properties, which is how the duplicates reach them. The
    // counter path_changes is left out, being a test aid and not part of the resource's data.
    static void _bind_methods() {
        ClassDB::bind_method("set_sub", &Holder::set_sub);
        ClassDB::bind_method("get_sub", &Holder::get_sub);
        ClassDB::bind_method("set_own", &Holder::set_own);
        ClassDB::bind_method("get_own", &Holder::get_own);
        ClassDB::bind_method("set_list", &Holder::set_list);
        ClassDB::bind_method("get_list", &Holder::get_list);
        ClassDB::bind_method("set_number", &Holder::set_number);
        ClassDB::bind_method("get_number", &Holder::get_number);
        ClassDB::add_property("Holder", PropertyInfo(Variant::OBJECT, "sub"), "set_sub", "get_sub");
        // The flag is added to the default usage and does not replace it, so own is still handled
        // like sub except that it is not shared.
        ClassDB::add_property("Holder",
                              PropertyInfo(Variant::OBJECT, "own", PROPERTY_HINT_NONE, String(),
                                           PROPERTY_USAGE_DEFAULT | PROPERTY_USAGE_DO_NOT_SHARE_ON_DUPLICATE),
                              "set_own", "get_own");
        ClassDB::add_property("Holder", PropertyInfo(Variant::ARRAY, "list"), "set_list", "get_list");
        ClassDB::add_property("Holder", PropertyInfo(Variant::INT, "number"), "set_number", "get_number");
    }

public:
    void set_sub(const Ref<Resource> &p_sub) { sub = p_sub; }
    Ref<Resource> get_sub() const { return sub; }
    void set_own(const Ref<Resource> &p_own) { own = p_own; }
    Ref<Resource> get_own() const { return own; }
    void set_list(const Array &p_list) { list = p_list; }
    Array get_list() const { return list; }
    void set_number(int p_number) { number = p_number; }
    int get_number() const { return number; }
};

class ResourcePathTest : public ResourceTest {
protected:
    // Hides the base fixture's function of the same name, so only Holder is registered for this
    // suite. SetUp and TearDown are still inherited and keep restoring the loader hook.
    static void SetUpTestSuite() { ClassDB::register_class<Holder>(); }
};

TEST_F(ResourcePathTest, PathsEnterAndLeaveTheCache) {
    Ref<Holder> first;
    first.instance();
    first->set_path("res://one.res");
    EXPECT_EQ(first->path_changes, 1);
    first->set_path("res://one.res"); // the same path: nothing, no callback
    EXPECT_EQ(first->path_changes, 1);
    EXPECT_EQ(ResourceCache::get("res://one.res"), first.ptr());

    // A path another resource holds is refused; this one ends pathless.
    Ref<Holder> second;
    second.instance();
    second->set_path("res://two.res");
    ReportCounter reports;
    // The refusal comes after second has given up its old path, so two.res leaves the cache as
    // well. The callback count stays at 1, from the first path: a refused path makes no call.
    second->set_path("res://one.res");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Another resource is loaded from path 'res://one.res' (possible cyclic "
                                      "resource inclusion).");
    EXPECT_EQ(reports.last().function, "set_path");
    EXPECT_TRUE(second->get_path().empty());
    EXPECT_FALSE(ResourceCache::has("res://two.res"));
    EXPECT_EQ(second->path_changes, 1);

    // Taking over moves the entry and clears the other's name; the other keeps its path text.
    first->set_name("first");
    second->take_over_path("res://one.res");
    EXPECT_EQ(ResourceCache::get("res://one.res"), second.ptr());
    EXPECT_EQ(text(first->get_name()), "");
    EXPECT_EQ(text(first->get_path()), "res://one.res");
    // The old holder leaving its path or dying does not take the new holder's entry with it.
    first->set_path("res://elsewhere.res");
    EXPECT_EQ(ResourceCache::get("res://one.res"), second.ptr());
    first.unref();
    EXPECT_EQ(ResourceCache::get("res://one.res"), second.ptr());

    // An empty path takes the resource out of the cache without entering it under a new key.
    second->set_path("");
    EXPECT_FALSE(ResourceCache::has("res://one.res"));

    // The listing holds a count on each cached resource.
    second->set_path("res://listed.res");
    // Taken before the listing. Two listings append second twice, and each list element is a Ref,
    // so the count rises by exactly 2.
    const int before = second->get_reference_count();
    List<Ref<Resource>> listed;
    ResourceCache::list_resources(&listed);
    ResourceCache::list_resources(&listed); // appends again
    int seen = 0;
    for (const List<Ref<Resource>>::Element *E = listed.front(); E; E = E->next()) {
        seen += E->get() == second;
    }
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(second->get_reference_count(), before + 2);
}

TEST_F(ResourcePathTest, DuplicateSharesOrCopiesSubResources) {
    Ref<Holder> original;
    original.instance();
    Ref<Resource> sub;
    sub.instance();
    sub->set_name("sub");
    Ref<Resource> own;
    own.instance();
    Array list;
    (void)list.push_back(1);
    original->sub = sub;
    original->own = own;
    original->list = list;
    original->number = 7;
    original->set_name("original");
    original->set_local_to_scene(true);
    original->set_path("res://dup.res");

    // The converted Ref is null if the copy is not a Holder, so validity is asserted before any
    // member is read.
    Ref<Holder> shallow(original->duplicate());
    ASSERT_TRUE(shallow.is_valid());
    EXPECT_EQ(shallow->sub, sub);
    EXPECT_NE(shallow->own, own); // marked: copied even by a shallow duplicate
    EXPECT_TRUE(shallow->own.is_valid());
    EXPECT_EQ(shallow->number, 7);
    EXPECT_EQ(text(shallow->get_name()), "original");
    EXPECT_TRUE(shallow->is_local_to_scene());
    // The original is still cached under dup.res, so a copy that took the path along would clash
    // with it.
    EXPECT_TRUE(shallow->get_path().empty()); // not stored, so not copied
    (void)shallow->list.push_back(2);
    // The copy's list now has two elements. Had both shared one container, the original would show
    // 2 here as well.
    EXPECT_EQ(original->list.size(), 1); // the container was duplicated

    Ref<Holder> deep(original->duplicate(true));
    ASSERT_TRUE(deep.is_valid());
    ASSERT_TRUE(deep->sub.is_valid());
    // A deep copy makes a new sub-resource that carries the same data, so the pointer differs
    // while the name matches.
    EXPECT_NE(deep->sub, sub);
    EXPECT_EQ(text(deep->sub->get_name()), "sub");

    // A resource that holds itself: the deep copy stops at the depth limit instead of the stack.
    Ref<Holder> loop;
    loop.instance();
    // Each level of the deep copy finds the same resource again as its sub, so only a limit can
    // end it.
    loop->sub = loop;
    ReportCounter reports;
    Ref<Resource> copy = loop->duplicate(true);
    // Asks for at least one report, since the exact number is not what this test pins down.
    EXPECT_GE(reports.count(), 1);
    loop->sub.unref(); // break the cycle so the object can go
}

TEST_F(ResourcePathTest, LocalCopiesShareOneCopyPerLocalSubResource) {
    Ref<Resource> local;
    local.instance();
    local->set_local_to_scene(true);
    Ref<Resource> shared;
    shared.instance();
    Ref<Holder> original;
    original.instance();
    // The same local resource sits in both holders, so a copy made for the first can be found
    // again for the second.
    original->sub = local;
    original->own = shared;
    Ref<Holder> second;
    second.instance();
    second->sub = local;

    // Both calls must get the same cache. The first stores the copy made for local, and the second
    // finds it there; with separate caches each holder would end up with its own copy.
    Resource::RemapCache cache;
    Ref<Holder> first_copy(original->duplicate_for_local_scene(nullptr, cache));
    Ref<Holder> second_copy(second->duplicate_for_local_scene(nullptr, cache));
    ASSERT_TRUE(first_copy.is_valid() && second_copy.is_valid());
    EXPECT_NE(first_copy->sub, local);
    EXPECT_EQ(first_copy->sub, second_copy->sub); // one copy for both, through the cache
    // own is marked as not shared on duplicate, yet it is shared here: for a local copy the
    // resource's local-to-scene flag decides, and shared does not have it set.
    EXPECT_EQ(first_copy->own, shared);           // not local to scene: shared

    // Local sub-resources that refer to each other end instead of recursing.
    Ref<Holder> a;
    a.instance();
    a->set_local_to_scene(true);
    Ref<Holder> b;
    b.instance();
    b->set_local_to_scene(true);
    // Builds the cycle a to b to a, both local to scene, so following sub-resources without
    // remembering them would never end.
    a->sub = b;
    b->sub = a;
    Resource::RemapCache cycle_cache;
    Ref<Holder> a_copy(a->duplicate_for_local_scene(nullptr, cycle_cache));
    ASSERT_TRUE(a_copy.is_valid());
    Ref<Holder> b_copy(a_copy->sub);
    ASSERT_TRUE(b_copy.is_valid());
    // The cycle is rebuilt among the copies. For that, the copy of a has to be in the cache by the
    // time b's sub is handled, so that the lookup finds it instead of copying a again.
    EXPECT_EQ(b_copy->sub, a_copy);
    Resource::RemapCache attach_cache;
    a->attach_local_scene(nullptr, attach_cache);
    // One entry each for a and b: the second arrival at a finds it already recorded and stops.
    EXPECT_EQ(attach_cache.size(), 2);
    // Break the cycles so the objects can go.
    a->sub.unref();
    a_copy->sub.unref();
    b_copy->sub.unref();
    cycle_cache.clear();
}

TEST_F(ResourcePathTest, ClearingTheCacheReportsWhatIsStillCached) {
    ReportCounter reports;
    ResourceCache::clear(); // nothing cached by this point of a clean run
    // The baseline after a first clear. Whatever that call reported is counted here, so the check
    // below sees only the report caused by kept.
    const int quiet = reports.count();

    Ref<Resource> kept;
    kept.instance();
    kept->set_path("res://kept_at_exit.res");
    // kept still holds the resource, so clearing reports it and drops the entry but leaves the
    // object itself alive.
    ResourceCache::clear();
    ASSERT_EQ(reports.count(), quiet + 1);
    EXPECT_EQ(reports.last().error, "Resources still in use at exit (run with --verbose for details).");
    EXPECT_EQ(reports.last().function, "clear");
    EXPECT_FALSE(ResourceCache::has("res://kept_at_exit.res"));
    kept.unref(); // its entry is gone: destroying it touches nothing
}

} // namespace
