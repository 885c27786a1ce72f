/*
 * Tests the class registry through a small family of classes: DbShape and DbCircle carry methods,
 * properties, constants and signals, and the others stand for abstract, disabled, aliased,
 * factory-made or failing cases. The ClassDBTest tests work on one shared table that
 * SetUpTestSuite fills, so what a test changes there stays changed for the next unless it is put
 * back. Tests that need a table of their own hold a CorePause and start and stop the core types
 * themselves. Registration has to happen while the table is unsealed; lookups work in both states.
 * Failures are read back through ReportCounter, which collects the reports filed while it is
 * alive.
 */
#include "core/object/class_db.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/variant/array.h"
#include "core/variant/dictionary.h"
#include "core/object/reference.h"
#include "core/register_core_types.h"
#include "tests/test_utils/report_counter.h"
#include "tests/test_utils/test_environment.h"

namespace {

std::string text(const String &p_string) {
    return p_string.utf8().get_data();
}

int shape_bindings = 0; // runs of DbShape::_bind_methods over the process

// DbShape: properties of every kind (plain, indexed, read-only, write-only, one whose accessors are
// bound after it), constants in an enum, a signal. DbCircle adds its own and overrides a constant.
class DbShape : public Object {
    VXCLASS(DbShape, Object);

    int sides = 3;
    int slots[4] = {};
    String secret;
    int late = 0;

protected:
    static void _bind_methods() {
        shape_bindings++;
        // Its accessors are not bound yet: it is set and read by name.
        ClassDB::add_property("DbShape", PropertyInfo(Variant::INT, "late"), "set_late", "get_late");

        ClassDB::bind_method("set_sides", &DbShape::set_sides);
        ClassDB::bind_method("get_sides", &DbShape::get_sides);
        ClassDB::bind_method("set_slot", &DbShape::set_slot);
        ClassDB::bind_method("get_slot", &DbShape::get_slot);
        ClassDB::bind_method("set_secret", &DbShape::set_secret);
        ClassDB::bind_method("get_area", &DbShape::get_area);
        ClassDB::bind_method("set_late", &DbShape::set_late);
        ClassDB::bind_method("get_late", &DbShape::get_late);

        ClassDB::add_property_group("DbShape", "Geometry", "geo_");
        ClassDB::add_property("DbShape", PropertyInfo(Variant::INT, "sides"), "set_sides", "get_sides");
        // The trailing 3 is kept with the property and handed to both accessors as their first
        // argument, so writing 42 to slot_3 runs set_slot(3, 42) and reading it runs get_slot(3).
        ClassDB::add_property("DbShape", PropertyInfo(Variant::INT, "slot_3"), "set_slot", "get_slot", 3);
        ClassDB::add_property("DbShape", PropertyInfo(Variant::STRING, "secret"), "set_secret", "");
        ClassDB::add_property("DbShape", PropertyInfo(Variant::INT, "area"), "", "get_area");

        // The enum is given with its class in front but is looked up as "Kind" alone. MAX_SIDES
        // below belongs to no enum.
        ClassDB::bind_integer_constant("DbShape", "DbShape.Kind", "KIND_FLAT", 0);
        ClassDB::bind_integer_constant("DbShape", "DbShape.Kind", "KIND_ROUND", 1);
        ClassDB::bind_integer_constant("DbShape", "", "MAX_SIDES", 12);

        ClassDB::add_signal("DbShape", MethodInfo("resized", PropertyInfo(Variant::INT, "sides")));
    }

    // Hides the write-only property from listings made through an object.
    void _validate_property(PropertyInfo &r_property) const override {
        // This changes the entry being listed, not the registered one: the property still has its
        // default usage in ClassDB's own list. The zero usage also keeps "secret" out of the
        // default values, which are read from an object.
        if (r_property.name == "secret") {
            r_property.usage = 0;
        }
    }

public:
    void set_sides(int p_sides) { sides = p_sides; }
    int get_sides() const { return sides; }
    void set_slot(int p_index, int p_value) { slots[p_index] = p_value; }
    int get_slot(int p_index) const { return slots[p_index]; }
    void set_secret(const String &p_secret) { secret = p_secret; }
    const String &get_secret() const { return secret; }
    int get_area() const { return sides * 10; }
    void set_late(int p_late) { late = p_late; }
    int get_late() const { return late; }

    // The class chain's property list, as the object lists it.
    List<PropertyInfo> chain(bool p_reversed) const {
        List<PropertyInfo> list;
        // With false the list starts at the ancestors and ends with the object's own class; with
        // true the classes come in the opposite order. The entries within one class keep their
        // order either way.
        _get_property_listv(&list, p_reversed);
        return list;
    }
};

class DbCircle : public DbShape {
    VXCLASS(DbCircle, DbShape);

    float radius = 2.5f;

protected:
    static void _bind_methods() {
        ClassDB::bind_method("set_radius", &DbCircle::set_radius);
        ClassDB::bind_method("get_radius", &DbCircle::get_radius);
        // The same name as an ancestor's method: each class keeps its own.
        ClassDB::bind_method("get_area", &DbCircle::get_area);
        ClassDB::add_property("DbCircle", PropertyInfo(Variant::REAL, "radius"), "set_radius", "get_radius");
        ClassDB::bind_integer_constant("DbCircle", "", "MAX_SIDES", 1);
        ClassDB::add_signal("DbCircle", MethodInfo("rolled"));
    }

    // Run-time properties, listed after the registered ones.
    void _get_property_list(List<PropertyInfo> *p_list) const {
        p_list->push_back(PropertyInfo(Variant::BOOL, "spin"));
    }

public:
    void set_radius(float p_radius) { radius = p_radius; }
    float get_radius() const { return radius; }
    // Truncates: 2.5 * 2.5 * 3 = 18.75 becomes 18. DbShape's version gives 30 for the default 3
    // sides, so a caller can tell from the number which of the two ran.
    int get_area() const { return (int)(radius * radius * 3); }
};

// Registered without a creator.
class DbSketch : public Object {
    VXCLASS(DbSketch, Object);
};

// Registered, then disabled.
class DbRetired : public Object {
    VXCLASS(DbRetired, Object);
};

// Registered and disabled, or abstract, with an alias each.
class DbFormer : public Object {
    VXCLASS(DbFormer, Object);
};

class DbDraft : public Object {
    VXCLASS(DbDraft, Object);
};

// Never registered.
class DbStranger : public Object {
    VXCLASS(DbStranger, Object);

public:
    // Exists to have its address taken: binding it must fail, since its class has no record to
    // file the method in.
    void poke() {}
};

// Made by a factory that the test installs, as the module that implements such a class would.
class DbVendored : public Reference {
    VXCLASS(DbVendored, Reference);

public:
    static inline DbVendored *(*_create_ptr_func)() = nullptr;
    static DbVendored *create() {
        // Until a factory is installed, creation reports an error and gives null. The class still
        // counts as one that can be instanced, because its record has a creator, namely this
        // function.
        if (!_create_ptr_func) {
            ERR_FAIL_V_MSG(nullptr, "DbVendored is not available without its module.");
        }
        return _create_ptr_func();
    }
    static inline int extension_runs = 0;
    // Counts its runs, so that a test can see that a repeated registration calls it again.
    static void register_custom_data_to_otdb() { extension_runs++; }
};

// A plain function, so that its address fits _create_ptr_func. The caller owns the new object.
DbVendored *make_vendored() {
    return memnew(DbVendored);
}

// Larger than any allocator can give: its factory meets a null block.
class DbHuge : public Object {
    VXCLASS(DbHuge, Object);

public:
    static inline int constructed = 0;
    // 2^50 bytes, one pebibyte. An object of this class must not be made as a local or a static;
    // the class is there for its size alone.
    char payload[size_t(1) << 50];
    // The count must stay 0: running the constructor would mean that it was given a null block to
    // write to.
    DbHuge() { constructed++; }
};

// Its initialize_class adds no record, so each registration kind finds none.
class DbUnrecorded : public Object {
public:
    static void initialize_class() {}
    static String get_class_static() { return "DbUnrecorded"; }
    static DbUnrecorded *create() { return nullptr; }
    // Fails the test when called, which shows that registration looks for the record before it
    // runs this hook.
    static void register_custom_data_to_otdb() { ADD_FAILURE() << "runs only for a found record"; }
};

class ClassDBTest : public testing::Test {
protected:
    // The child comes first on purpose: DbCircle has to bring in DbShape by itself, and the
    // explicit DbShape registration after it must then change nothing. Disabling follows
    // registration because set_class_enabled reports an error for a class without a record.
    static void SetUpTestSuite() {
        ClassDB::register_class<DbCircle>();
        ClassDB::register_class<DbShape>();
        ClassDB::register_virtual_class<DbSketch>();
        ClassDB::register_class<DbRetired>();
        ClassDB::set_class_enabled("DbRetired", false);
        ClassDB::register_class<DbFormer>();
        ClassDB::set_class_enabled("DbFormer", false);
        ClassDB::register_virtual_class<DbDraft>();
    }
};

// Copies the names in list order, so that a whole listing can be compared in one step, order and
// repeats included.
std::vector<std::string> names_of(const List<PropertyInfo> &p_list) {
    std::vector<std::string> names;
    for (const List<PropertyInfo>::Element *E = p_list.front(); E; E = E->next()) {
        names.push_back(text(E->get().name));
    }
    return names;
}

// -- Classes ---------------------------------------------------------------------------------------

TEST_F(ClassDBTest, RegisteringAChildRegistersItsParentsFirstAndOnce) {
    EXPECT_TRUE(ClassDB::class_exists("DbShape"));
    EXPECT_TRUE(ClassDB::class_exists("DbCircle"));
    EXPECT_EQ(ClassDB::get_parent_class("DbCircle"), StringName("DbShape"));
    // Object is the root, so its parent is the empty name.
    EXPECT_EQ(ClassDB::get_parent_class("Object"), StringName());

    // The suite has already registered both classes. The counter is compared with its value at
    // this point, not with 1, because it runs over the whole process and other tests bind DbShape
    // again on a fresh core.
    const int bindings = shape_bindings;
    DbShape::initialize_class();
    DbCircle::initialize_class();
    EXPECT_EQ(shape_bindings, bindings);

    struct Case {
        const char *klass;
        const char *ancestor;
        bool is;
    };
    // The relation includes the class itself, as DbCircle / DbCircle shows, and runs one way: a
    // parent is not a child of its own child.
    const Case cases[] = {{"DbCircle", "DbShape", true},  {"DbCircle", "Object", true}, {"DbCircle", "DbCircle", true},
                          {"DbShape", "DbCircle", false}, {"Object", "DbShape", false}, {"Reference", "Object", true}};
    for (const Case &c : cases) {
        EXPECT_EQ(ClassDB::is_parent_class(c.klass, c.ancestor), c.is) << c.klass << " / " << c.ancestor;
    }

    // Creation by name hands the object to the caller, who frees it with memdelete.
    Object *made = ClassDB::instance("DbCircle");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_class(), "DbCircle");
    EXPECT_TRUE(ClassDB::can_instance("DbCircle"));
    memdelete(made);
}

TEST_F(ClassDBTest, ASecondRegistrationOfANameKeepsTheFirst) {
    ReportCounter reports;
    // Tries to file DbShape again under another parent. Besides the report, the parent and a bound
    // method are checked afterwards, as a replaced record would have lost both.
    ClassDB::_add_class2("DbShape", "DbRetired");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"classes.has(name)\" is true.");
    EXPECT_EQ(reports.last().message, "Class 'DbShape' already exists.");
    EXPECT_EQ(reports.last().function, "_add_class2");
    EXPECT_EQ(reports.last().file, "core/object/class_db.cpp");
    EXPECT_EQ(ClassDB::get_parent_class("DbShape"), StringName("Object"));
    EXPECT_NE(ClassDB::get_method("DbShape", "get_sides"), nullptr);
}

// On a core of its own: a class whose parent is missing would stay in the shared table and make
// every later walk over all classes report the missing parent.
TEST(ClassDBOrphan, AClassWithAnUnregisteredParentStaysRegistered) {
    CorePause paused;
    // The core types are started here and stopped at the end of the test, so DbOrphan goes away
    // with them and does not reach the shared table.
    register_core_types();
    ReportCounter reports;
    // The parent is checked after the record has been added, so the call reports an error and yet
    // leaves the class registered.
    ClassDB::_add_class2("DbOrphan", "DbMissing");
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!classes.has(ti.inherits)\" is true.");
    EXPECT_EQ(reports.last().message, "");
    reports.clear();
    EXPECT_TRUE(ClassDB::class_exists("DbOrphan"));
    EXPECT_TRUE(ClassDB::is_parent_class("DbOrphan", "DbMissing")); // compared before it is looked up
    EXPECT_EQ(reports.count(), 0);
    // The walk goes from DbOrphan to DbMissing, which is not Object, and then asks for the parent
    // of DbMissing. That lookup fails, which gives one report and the answer false.
    EXPECT_FALSE(ClassDB::is_parent_class("DbOrphan", "Object"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!ti\" is true. Returned: StringName()");
    EXPECT_EQ(reports.last().message, "Cannot get class 'DbMissing'.");
    reports.clear();
    EXPECT_EQ(ClassDB::get_method("DbOrphan", "get_class"), nullptr); // the walk stops there, silently
    EXPECT_EQ(reports.count(), 0);
    unregister_core_types();
}

TEST_F(ClassDBTest, InstanceRefusesWhatCannotBeMade) {
    struct Case {
        const char *klass;
        const char *error;
        const char *message;
    };
    const Case cases[] = {
        {"DbNowhere", "Condition \"!ti\" is true. Returned: nullptr", "Cannot get class 'DbNowhere'."},
        {"DbRetired", "Condition \"ti->disabled\" is true. Returned: nullptr", "Class 'DbRetired' is disabled."},
        {"DbSketch", "Condition \"!ti->creation_func\" is true. Returned: nullptr",
         "Class 'DbSketch' or its base class cannot be instantiated."},
    };
    for (const Case &c : cases) {
        // Declared inside the loop, so that each case starts from a count of zero and its own
        // report is number 0.
        ReportCounter reports;
        EXPECT_EQ(ClassDB::instance(c.klass), nullptr);
        ASSERT_EQ(reports.count(), 1) << c.klass;
        EXPECT_EQ(reports.error(0), c.error);
        EXPECT_EQ(reports.last().message, c.message);
    }

    // For a known class, can_instance answers false without a report, and so does class_exists for
    // an unknown one. Asking can_instance about an unknown class is what files the single report
    // below.
    ReportCounter reports;
    EXPECT_FALSE(ClassDB::can_instance("DbSketch"));
    EXPECT_FALSE(ClassDB::can_instance("DbRetired"));
    EXPECT_FALSE(ClassDB::class_exists("DbNowhere"));
    EXPECT_EQ(reports.count(), 0);
    EXPECT_FALSE(ClassDB::can_instance("DbNowhere"));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!ti\" is true. Returned: false");
    EXPECT_EQ(reports.last().message, "Cannot get class 'DbNowhere'.");
}

TEST_F(ClassDBTest, AFactoryGivenNoMemoryConstructsNothingAndGivesNull) {
    ClassDB::register_class<DbHuge>();
    ReportCounter reports;
    // The allocator refuses the block and reports it. The factory must then pass the null on
    // without running the constructor and without adding a report of its own.
    EXPECT_EQ(ClassDB::instance("DbHuge"), nullptr);
    EXPECT_EQ(DbHuge::constructed, 0);
    ASSERT_EQ(reports.count(), 1); // the allocator's own report, nothing after it
    EXPECT_EQ(reports.error(0), "Condition \"!mem\" is true. Returned: nullptr");
}

TEST_F(ClassDBTest, ACustomInstanceClassIsMadeByItsFactoryOnceOneIsInstalled) {
    // The counter is static and keeps its value when the test is repeated in one process, so the
    // check below works on the difference: two registrations, two more runs.
    const int extension_runs = DbVendored::extension_runs;
    ClassDB::register_custom_instance_class<DbVendored>();
    ClassDB::register_custom_instance_class<DbVendored>(); // once more: same record, same fields
    EXPECT_EQ(DbVendored::extension_runs, extension_runs + 2);
    EXPECT_EQ(ClassDB::get_parent_class("DbVendored"), StringName("Reference"));
    EXPECT_TRUE(ClassDB::can_instance("DbVendored"));

    {
        ReportCounter reports;
        // The record exists and has a creator, so ClassDB itself has nothing to report. The one
        // error comes from the class's own create, as the function name in the report shows.
        EXPECT_EQ(ClassDB::instance("DbVendored"), nullptr);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Method failed. Returning: nullptr");
        EXPECT_EQ(reports.last().message, "DbVendored is not available without its module.");
        EXPECT_EQ(reports.last().function, "create");
    }

    DbVendored::_create_ptr_func = &make_vendored;
    Object *made = ClassDB::instance("DbVendored");
    // Taken out again before the ASSERT below, which leaves the test at once on failure. A factory
    // left installed would make the null check above fail in a repeated run.
    DbVendored::_create_ptr_func = nullptr;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->get_class(), "DbVendored");
    EXPECT_TRUE(made->is_class_ptr(DbVendored::get_class_ptr_static()));
    memdelete(made);
}

TEST_F(ClassDBTest, EachKindReportsAMissingRecordAndSetsNothing) {
    ReportCounter reports;
    // The templates run initialize_class and then look the record up. This class adds none, so all
    // three report the same condition and return before they set anything. They live in the
    // header, which is why the report names class_db.h.
    ClassDB::register_class<DbUnrecorded>();
    ClassDB::register_virtual_class<DbUnrecorded>();
    ClassDB::register_custom_instance_class<DbUnrecorded>();
    const char *kinds[] = {"register_class", "register_virtual_class", "register_custom_instance_class"};
    ASSERT_EQ(reports.count(), 3);
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(reports.error(i), "Condition \"!t\" is true.");
        EXPECT_EQ(reports.reports()[i].function, kinds[i]);
        EXPECT_EQ(reports.reports()[i].file, "core/object/class_db.h");
    }
    EXPECT_FALSE(ClassDB::class_exists("DbUnrecorded"));
}

TEST_F(ClassDBTest, AnAliasStandsInForAClassThatCannotBeMade) {
    // Three reasons to follow an alias: DbFormer is disabled, DbDraft has no creator and DbGhost
    // has no record at all. The first two end at classes that can be made. The target of DbGhost
    // is unknown too, so that creation fails. The alias affects creation alone: the class made is
    // the target, and get_class returns the target's name.
    ClassDB::add_class_alias("DbFormer", "DbShape");
    ClassDB::add_class_alias("DbDraft", "DbCircle");
    ClassDB::add_class_alias("DbGhost", "DbNowhere");

    Object *former = ClassDB::instance("DbFormer");
    ASSERT_NE(former, nullptr);
    EXPECT_EQ(former->get_class(), "DbShape");
    memdelete(former);
    Object *draft = ClassDB::instance("DbDraft");
    ASSERT_NE(draft, nullptr);
    EXPECT_EQ(draft->get_class(), "DbCircle");
    memdelete(draft);
    // Its own record has a creator, so the alias is not followed here.
    EXPECT_FALSE(ClassDB::is_class_enabled("DbFormer"));
    EXPECT_TRUE(ClassDB::is_class_enabled("DbDraft"));

    ReportCounter reports;
    EXPECT_FALSE(ClassDB::can_instance("DbDraft")); // aliases are not consulted here
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(ClassDB::instance("DbGhost"), nullptr); // the target is missing: the requested name is shown
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Cannot get class 'DbGhost'.");
}

TEST_F(ClassDBTest, EnablingAndVirtualMethodsNeedARegisteredClass) {
    // DbShape is shared with the other tests and is switched on again below. The checks in between
    // use EXPECT, which carries on after a failure, so the second call is reached in any case.
    ClassDB::set_class_enabled("DbShape", false);
    EXPECT_FALSE(ClassDB::is_class_enabled("DbShape"));
    {
        ReportCounter reports;
        EXPECT_EQ(ClassDB::instance("DbShape"), nullptr);
        EXPECT_EQ(reports.last().message, "Class 'DbShape' is disabled.");
    }
    ClassDB::set_class_enabled("DbShape", true);
    EXPECT_TRUE(ClassDB::is_class_enabled("DbShape"));

    ReportCounter reports;
    List<MethodInfo> virtuals;
    ClassDB::add_virtual_method("DbShape", MethodInfo("_draw"));
    ClassDB::get_virtual_methods("DbShape", &virtuals);
    EXPECT_EQ(virtuals.size(), 0); // nothing is recorded
    EXPECT_EQ(reports.count(), 0);

    // Four calls on an unknown class give four reports. The first three share their condition and
    // message and differ in the function name; is_class_enabled words its condition differently
    // and is checked apart.
    ClassDB::set_class_enabled("DbNowhere", false);
    ClassDB::add_virtual_method("DbNowhere", MethodInfo("_draw"));
    ClassDB::get_virtual_methods("DbNowhere", &virtuals);
    EXPECT_FALSE(ClassDB::is_class_enabled("DbNowhere"));
    ASSERT_EQ(reports.count(), 4);
    const char *functions[] = {"set_class_enabled", "add_virtual_method", "get_virtual_methods"};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(reports.error(i), "Condition \"!classes.has(p_class)\" is true.");
        EXPECT_EQ(reports.reports()[i].message, "Request for nonexistent class 'DbNowhere'.");
        EXPECT_EQ(reports.reports()[i].function, functions[i]);
    }
    EXPECT_EQ(reports.error(3), "Condition \"!ti\" is true. Returned: false");
}

TEST_F(ClassDBTest, ClassesCarryTheApiKindOfTheirRegistration) {
    EXPECT_EQ(ClassDB::get_api_kind("Object"), ClassDB::CLASS_API_ENGINE);
    EXPECT_EQ(ClassDB::get_api_kind("DbCircle"), ClassDB::CLASS_API_ENGINE);
    // The kind is a setting of the registry that applies to the classes added after it, so it is
    // put back right after the one registration that needs it. Otherwise classes registered by
    // later tests would carry the late kind.
    ClassDB::set_registration_api(ClassDB::CLASS_API_LATE);
    // DbLate stays in the shared table once added. When the test is repeated, a second _add_class2
    // would report that the class already exists.
    if (!ClassDB::class_exists("DbLate")) {
        ClassDB::_add_class2("DbLate", "Object");
    }
    ClassDB::set_registration_api(ClassDB::CLASS_API_ENGINE);
    EXPECT_EQ(ClassDB::get_api_kind("DbLate"), ClassDB::CLASS_API_LATE);
    EXPECT_EQ(ClassDB::get_api_hash(ClassDB::CLASS_API_ENGINE), 0u);
}

TEST_F(ClassDBTest, ClassListsAndInheriters) {
    List<StringName> classes;
    classes.push_back("DbEarlier"); // the caller's entries are sorted with the rest
    ClassDB::get_class_list(&classes);
    std::set<std::string> listed;
    // Points at the previous list entry, so neighbours are compared without copying. The check
    // asks that no entry is less than the one before it, which allows equal neighbours.
    const StringName *previous = nullptr;
    for (const List<StringName>::Element *E = classes.front(); E; E = E->next()) {
        listed.insert(text(E->get()));
        if (previous) {
            EXPECT_FALSE(E->get() < *previous);
        }
        previous = &E->get();
    }
    for (const char *name : {"Object", "Reference", "DbShape", "DbCircle", "DbSketch", "DbEarlier"}) {
        EXPECT_EQ(listed.count(name), 1u) << name;
    }

    List<StringName> inheriters;
    // The class itself is not among its inheriters. The count of one relies on DbCircle being the
    // sole class derived from DbShape; a new fixture class below DbShape would change it.
    ClassDB::get_inheriters_from_class("DbShape", &inheriters);
    ASSERT_EQ(inheriters.size(), 1);
    EXPECT_EQ(inheriters.front()->get(), StringName("DbCircle"));
}

// -- Methods ---------------------------------------------------------------------------------------

TEST_F(ClassDBTest, MethodsAreFoundUpTheChainAndTheClassesOwnWins) {
    // Both classes bind the name get_area. The child's lookup has to stop at its own bind, while
    // get_sides, bound on the parent alone, gives the same pointer for both classes.
    MethodBind *own = ClassDB::get_method("DbCircle", "get_area");
    MethodBind *inherited = ClassDB::get_method("DbShape", "get_area");
    ASSERT_NE(own, nullptr);
    ASSERT_NE(inherited, nullptr);
    EXPECT_NE(own, inherited);
    EXPECT_EQ(ClassDB::get_method("DbCircle", "get_sides"), ClassDB::get_method("DbShape", "get_sides"));
    EXPECT_EQ(ClassDB::get_method("DbCircle", "nothing"), nullptr);
    EXPECT_EQ(ClassDB::get_method("DbNowhere", "get_sides"), nullptr);

    EXPECT_TRUE(ClassDB::has_method("DbCircle", "get_sides"));
    EXPECT_FALSE(ClassDB::has_method("DbCircle", "get_sides", true));
    EXPECT_TRUE(ClassDB::has_method("DbCircle", "get_area", true));

    DbCircle *circle = memnew(DbCircle);
    Variant::CallError ce;
    EXPECT_EQ((int)own->call(circle, nullptr, 0, ce), 18); // 2.5 * 2.5 * 3
    // The bind was made from DbShape::get_area, which is not virtual, so it runs that version even
    // on a circle: 3 sides * 10 = 30.
    EXPECT_EQ((int)inherited->call(circle, nullptr, 0, ce), 30);
    memdelete(circle);
}

// Bound only after a first seal, between an unseal and the next seal.
class DbLateBound : public DbSketch {
    VXCLASS(DbLateBound, DbSketch);

protected:
    static void _bind_methods() { ClassDB::bind_method("get_radius", &DbLateBound::get_radius); }

public:
    float get_radius() const { return 7.0f; }
};

// The sealed table answers through one flat table per class: every class and name must get the
// same bind as the walk up the chain, and classes added after an unseal must be found once sealed
// again.
TEST_F(ClassDBTest, TheSealedTableFindsTheSameMethodsAsTheWalkUpTheChain) {
    List<StringName> classes;
    ClassDB::get_class_list(&classes);
    classes.push_back("DbNowhere");
    // Starts with two names that no class binds, an ordinary one and the empty one, so that misses
    // are compared as well as hits. DbNowhere does the same for an unknown class.
    std::vector<StringName> methods = {"nothing", StringName()};
    for (const List<StringName>::Element *c = classes.front(); c; c = c->next()) {
        List<MethodInfo> listed;
        // The true asks for the class's own methods. Since the loop visits all listed classes,
        // inherited names are collected from their own class; a name bound in several classes
        // appears several times, which does no harm.
        ClassDB::get_method_list(c->get(), &listed, true);
        for (const List<MethodInfo>::Element *m = listed.front(); m; m = m->next()) {
            methods.push_back(m->get().name);
        }
    }
    // Asks for every pair of collected class and method name in a fixed order. Two results can
    // therefore be compared element by element, and equal vectors mean that each pair led to the
    // same bind, nulls included.
    auto answers = [&classes, &methods] {
        std::vector<MethodBind *> found;
        for (const List<StringName>::Element *c = classes.front(); c; c = c->next()) {
            for (const StringName &method : methods) {
                found.push_back(ClassDB::get_method(c->get(), method));
            }
        }
        return found;
    };
    const std::vector<MethodBind *> walked = answers();
    // Guards the comparisons below: two vectors full of nulls would be equal too and would prove
    // nothing.
    ASSERT_GT(std::count_if(walked.begin(), walked.end(), [](MethodBind *p_bind) { return p_bind != nullptr; }), 20);

    // From here to the unseal, the same questions are answered from the sealed table, and
    // existence and parent lookups must work as well. The unseal is needed before the next
    // registration, which a sealed table refuses.
    ClassDB::seal();
    EXPECT_EQ(answers(), walked);
    EXPECT_TRUE(ClassDB::class_exists("DbCircle"));
    EXPECT_EQ(ClassDB::get_parent_class("DbCircle"), StringName("DbShape"));
    ClassDB::unseal();

    ClassDB::register_class<DbLateBound>(); // a no-op when an earlier run of this test made it
    ClassDB::seal();
    // The class list was taken before DbLateBound was registered, so in a first run the same pairs
    // are asked as before and the earlier answers still hold.
    EXPECT_EQ(answers(), walked); // the new class's record leaves the others as they were
    MethodBind *own = ClassDB::get_method("DbLateBound", "get_radius");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, ClassDB::get_method("DbCircle", "get_radius"));
    // DbLateBound reaches Object through DbSketch, which binds nothing itself. The sealed table
    // must still give it Object's own bind, and the next line rules out that the two are equal
    // because both are null.
    EXPECT_EQ(ClassDB::get_method("DbLateBound", "get_instance_id"), ClassDB::get_method("Object", "get_instance_id"));
    EXPECT_NE(ClassDB::get_method("DbLateBound", "get_instance_id"), nullptr);
    Object *late = ClassDB::instance("DbLateBound");
    ASSERT_NE(late, nullptr);
    // Calls by name use the sealed table as well: first the class's own method, then an inherited
    // one, then an unknown name, which must set the call error.
    EXPECT_EQ((float)late->call("get_radius"), 7.0f);
    EXPECT_EQ((uint64_t)late->call("get_instance_id"), late->get_instance_id());
    Variant::CallError error;
    late->call("nothing", nullptr, 0, error);
    EXPECT_EQ(error.error, Variant::CallError::CALL_ERROR_INVALID_METHOD);
    memdelete(late);
    ClassDB::unseal();
}

TEST_F(ClassDBTest, BindingReportsAndDeletesWhatItCannotFile) {
    ReportCounter reports;
    // Three failures in a row: no bind at all, a name that DbShape has already bound, and a class
    // without a record. Each returns null and files one report from bind_methodfi.
    EXPECT_EQ(ClassDB::bind_methodfi(METHOD_FLAGS_DEFAULT, nullptr, "nothing", nullptr, 0), nullptr);
    // Both binds below are deleted by the failed registration (the sanitizer build checks it).
    EXPECT_EQ(ClassDB::bind_method("get_sides", &DbShape::get_area), nullptr);
    EXPECT_EQ(ClassDB::bind_method("poke", &DbStranger::poke), nullptr);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Condition \"!p_bind\" is true. Returned: nullptr");
    EXPECT_EQ(reports.error(1), "Method failed. Returning: nullptr");
    EXPECT_EQ(reports.reports()[1].message, "Method already bound 'DbShape::get_sides'.");
    EXPECT_EQ(reports.error(2), "Method failed. Returning: nullptr");
    EXPECT_EQ(reports.reports()[2].message, "Couldn't bind method 'poke' for instance 'DbStranger'.");
    for (const Report &report : reports.reports()) {
        EXPECT_EQ(report.function, "bind_methodfi");
    }
    EXPECT_FALSE(ClassDB::class_exists("DbStranger"));

    DbShape *shape = memnew(DbShape);
    Variant::CallError ce;
    // The value tells the two binds apart: get_sides gives 3, while the refused one, made from
    // get_area, would give 30.
    EXPECT_EQ((int)ClassDB::get_method("DbShape", "get_sides")->call(shape, nullptr, 0, ce), 3); // the first stays
    memdelete(shape);
}

TEST_F(ClassDBTest, MethodFlagsChangeOnlyOnTheOwningClass) {
    // The bind belongs to the shared table, so its default flags are restored two lines down. The
    // last check of this test relies on that.
    ClassDB::set_method_flags("DbShape", "get_sides", METHOD_FLAG_EDITOR);
    EXPECT_EQ(ClassDB::get_method("DbShape", "get_sides")->get_hint_flags(), (uint32_t)METHOD_FLAG_EDITOR);
    ClassDB::set_method_flags("DbShape", "get_sides", METHOD_FLAGS_DEFAULT);

    ReportCounter reports;
    // The method is looked up on the named class alone, not up the chain. DbCircle inherits
    // get_sides but has no bind of its own, so this is an error and the parent's flags stay as
    // they are.
    ClassDB::set_method_flags("DbCircle", "get_sides", METHOD_FLAG_EDITOR); // bound on the parent only
    ClassDB::set_method_flags("DbNowhere", "get_sides", METHOD_FLAG_EDITOR);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!check->method_map.has(p_method)\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!check\" is true.");
    EXPECT_EQ(ClassDB::get_method("DbShape", "get_sides")->get_hint_flags(), (uint32_t)METHOD_FLAGS_DEFAULT);
}

TEST_F(ClassDBTest, MethodListDescribesEachBind) {
    List<MethodInfo> own;
    ClassDB::get_method_list("DbCircle", &own, true);
    std::set<std::string> names;
    for (const List<MethodInfo>::Element *E = own.front(); E; E = E->next()) {
        names.insert(text(E->get().name));
    }
    // The set drops the order and any repeats, so this checks which names are listed, not how.
    EXPECT_EQ(names, (std::set<std::string>{"set_radius", "get_radius", "get_area"}));

    List<MethodInfo> all;
    ClassDB::get_method_list("DbCircle", &all);
    // Points into the list all, which must stay alive and keep that entry as long as the pointer
    // is used.
    const MethodInfo *set_slot = nullptr;
    for (const List<MethodInfo>::Element *E = all.front(); E; E = E->next()) {
        if (E->get().name == "set_slot") {
            set_slot = &E->get();
        }
    }
    ASSERT_NE(set_slot, nullptr);
    EXPECT_EQ(set_slot->arguments.size(), 2);
    EXPECT_EQ(set_slot->arguments.front()->get().type, Variant::INT);
    EXPECT_EQ(set_slot->return_val.type, Variant::NIL);
    EXPECT_EQ(set_slot->flags, (uint32_t)METHOD_FLAGS_DEFAULT);
    EXPECT_EQ(set_slot->id, ClassDB::get_method("DbShape", "set_slot")->get_method_id());
    List<MethodInfo> object_methods;
    ClassDB::get_method_list("Object", &object_methods);
    // The 8 are DbShape's binds: setters and getters for sides, slot, secret and late, without a
    // getter for secret, plus get_area. Binding another method there changes this number. A name
    // that is bound on two levels is counted on both, as nothing is filtered out.
    EXPECT_EQ(all.size(), own.size() + 8 + object_methods.size()); // level by level: get_area twice

    List<MethodInfo> none;
    ClassDB::get_method_list("DbRetired", &none, true); // disabled: nothing
    ClassDB::get_method_list("DbNowhere", &none);
    EXPECT_EQ(none.size(), 0);
}

// -- Constants and enums ---------------------------------------------------------------------------

TEST_F(ClassDBTest, ConstantsAndEnums) {
    bool found = false;
    EXPECT_EQ(ClassDB::get_integer_constant("DbShape", "KIND_ROUND", &found), 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(ClassDB::get_integer_constant("DbCircle", "KIND_ROUND", &found), 1); // inherited
    EXPECT_EQ(ClassDB::get_integer_constant("DbCircle", "MAX_SIDES", &found), 1);  // its own wins
    EXPECT_EQ(ClassDB::get_integer_constant("DbShape", "MAX_SIDES", &found), 12);
    // An unknown constant gives 0, which is also the value of KIND_FLAT, so the found flag is what
    // tells the two apart.
    EXPECT_EQ(ClassDB::get_integer_constant("DbShape", "NOPE", &found), 0);
    EXPECT_FALSE(found);

    EXPECT_TRUE(ClassDB::has_enum("DbShape", "Kind")); // filed under the part after the dot
    EXPECT_FALSE(ClassDB::has_enum("DbShape", "DbShape.Kind"));
    EXPECT_TRUE(ClassDB::has_enum("DbCircle", "Kind"));
    EXPECT_FALSE(ClassDB::has_enum("DbCircle", "Kind", true));
    EXPECT_FALSE(ClassDB::has_enum("DbShape", "")); // MAX_SIDES has no enum

    List<String> constants;
    ClassDB::get_integer_constant_list("DbCircle", &constants, true);
    ASSERT_EQ(constants.size(), 1);
    EXPECT_EQ(constants.front()->get(), "MAX_SIDES");
    constants.clear();
    ClassDB::get_integer_constant_list("DbCircle", &constants);
    // The 4 are DbCircle's MAX_SIDES and DbShape's KIND_FLAT, KIND_ROUND and MAX_SIDES. The
    // overridden constant is listed once for each class that binds it.
    EXPECT_EQ(constants.size(), 4 + 6); // Object's six as well

    ReportCounter reports;
    // A name can be bound once per class. The second value, 99, is refused, and the last line of
    // the test checks that 12 is still there.
    ClassDB::bind_integer_constant("DbShape", "", "MAX_SIDES", 99);
    ClassDB::bind_integer_constant("DbNowhere", "", "X", 1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Method failed.");
    EXPECT_EQ(reports.error(1), "Condition \"!type\" is true.");
    EXPECT_EQ(ClassDB::get_integer_constant("DbShape", "MAX_SIDES"), 12);
}

// -- Signals ---------------------------------------------------------------------------------------

TEST_F(ClassDBTest, SignalsAreFoundUpTheChain) {
    EXPECT_TRUE(ClassDB::has_signal("DbCircle", "resized"));
    EXPECT_FALSE(ClassDB::has_signal("DbShape", "rolled"));
    EXPECT_FALSE(ClassDB::has_signal("DbNowhere", "resized"));

    MethodInfo signal;
    ASSERT_TRUE(ClassDB::get_signal("DbCircle", "resized", &signal));
    EXPECT_EQ(signal.name, "resized");
    ASSERT_EQ(signal.arguments.size(), 1);
    EXPECT_EQ(signal.arguments.front()->get().name, "sides");
    // Given a name beforehand, so that a failed lookup which wrote to its output would be noticed.
    MethodInfo untouched("kept");
    EXPECT_FALSE(ClassDB::get_signal("DbShape", "rolled", &untouched));
    EXPECT_EQ(untouched.name, "kept");

    List<MethodInfo> own;
    ClassDB::get_signal_list("DbCircle", &own, true);
    ASSERT_EQ(own.size(), 1);
    EXPECT_EQ(own.front()->get().name, "rolled");
    List<MethodInfo> all;
    ClassDB::get_signal_list("DbCircle", &all);
    // Three signals: rolled from DbCircle, resized from DbShape and the one from Object.
    EXPECT_EQ(all.size(), 3); // with Object's "script_changed"

    ReportCounter reports;
    // The list already holds three entries. A failed listing must neither clear it nor add to it,
    // which the size check at the end confirms.
    ClassDB::get_signal_list("DbNowhere", &all);
    ClassDB::add_signal("DbNowhere", MethodInfo("x"));
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!type\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!type\" is true.");
    EXPECT_EQ(all.size(), 3);
}

// -- Properties ------------------------------------------------------------------------------------

TEST_F(ClassDBTest, PropertiesGoThroughTheirAccessors) {
    DbCircle *circle = memnew(DbCircle);
    bool valid = false;

    // Two answers come back: the return value says whether the property was found, and valid says
    // whether the write was accepted. The read-only area below gives true and false.
    EXPECT_TRUE(ClassDB::set_property(circle, "sides", 7, &valid)); // found on the parent
    EXPECT_TRUE(valid);
    EXPECT_EQ(circle->get_sides(), 7);
    Variant value;
    EXPECT_TRUE(ClassDB::get_property(circle, "sides", value));
    EXPECT_EQ((int)value, 7);

    EXPECT_TRUE(ClassDB::set_property(circle, "slot_3", 42, &valid)); // set_slot(3, 42)
    EXPECT_TRUE(valid);
    EXPECT_TRUE(ClassDB::get_property(circle, "slot_3", value)); // get_slot(3)
    EXPECT_EQ((int)value, 42);

    EXPECT_TRUE(ClassDB::set_property(circle, "late", 5, &valid)); // by name: no bind when it was added
    EXPECT_TRUE(valid);
    EXPECT_TRUE(ClassDB::get_property(circle, "late", value));
    EXPECT_EQ((int)value, 5);

    EXPECT_TRUE(ClassDB::set_property(circle, "area", 1, &valid)); // read-only
    EXPECT_FALSE(valid);
    // A marker value: reading the write-only property returns true because it was found, but must
    // not touch the output. The text of the marker shows that.
    value = "unchanged";
    EXPECT_TRUE(ClassDB::set_property(circle, "secret", "s3", &valid));
    EXPECT_TRUE(ClassDB::get_property(circle, "secret", value)); // write-only: value left alone
    EXPECT_EQ(text(value), "unchanged");
    EXPECT_EQ(text(circle->get_secret()), "s3");

    EXPECT_TRUE(ClassDB::get_property(circle, "KIND_ROUND", value)); // a constant reads as a property
    EXPECT_EQ((int)value, 1);
    // A name that is neither a property nor a constant gives false, for reading and for writing.
    // The write leaves out the valid argument, which is optional.
    EXPECT_FALSE(ClassDB::get_property(circle, "nothing", value));
    EXPECT_FALSE(ClassDB::set_property(circle, "nothing", 1));

    bool is_valid = false;
    EXPECT_EQ(ClassDB::get_property_type("DbCircle", "sides", &is_valid), Variant::INT);
    EXPECT_TRUE(is_valid);
    EXPECT_EQ(ClassDB::get_property_type("DbCircle", "nothing", &is_valid), Variant::NIL);
    EXPECT_FALSE(is_valid);
    EXPECT_EQ(ClassDB::get_property_getter("DbCircle", "radius"), StringName("get_radius"));
    EXPECT_EQ(ClassDB::get_property_getter("DbCircle", "secret"), StringName());

    ReportCounter reports;
    // A null object is refused with a report instead of being dereferenced. The two calls after
    // these fail on the unknown class, which makes four reports in order.
    EXPECT_FALSE(ClassDB::set_property(nullptr, "sides", 1));
    EXPECT_FALSE(ClassDB::get_property(nullptr, "sides", value));
    ClassDB::add_property("DbNowhere", PropertyInfo(Variant::INT, "x"), "", "");
    ClassDB::add_property_group("DbNowhere", "G", "g_");
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Parameter \"p_object\" is null.");
    EXPECT_EQ(reports.error(1), "Parameter \"p_object\" is null.");
    EXPECT_EQ(reports.error(2), "Condition \"!type\" is true.");
    EXPECT_EQ(reports.error(3), "Condition \"!type\" is true.");
    memdelete(circle);
}

TEST_F(ClassDBTest, PropertyListsRunFromTheRootOrFromTheObject) {
    List<PropertyInfo> registered;
    ClassDB::get_property_list("DbShape", &registered, true);
    EXPECT_EQ(names_of(registered),
              (std::vector<std::string>{"late", "Geometry", "sides", "slot_3", "secret", "area"}));
    // The second entry is the group marker. It sits among the properties in the order of
    // registration, and its prefix travels in hint_string.
    const PropertyInfo &group = registered.front()->next()->get();
    EXPECT_EQ(group.usage, (uint32_t)PROPERTY_USAGE_GROUP);
    EXPECT_EQ(text(group.hint_string), "geo_");

    List<PropertyInfo> inherited;
    // Listed by class name, the asked class comes first and its parents follow. The total of 7 is
    // DbCircle's one entry plus DbShape's six; Object adds none.
    ClassDB::get_property_list("DbCircle", &inherited);
    EXPECT_EQ(names_of(inherited),
              (std::vector<std::string>{"radius", "late", "Geometry", "sides", "slot_3", "secret", "area"}));
    // An unknown class adds nothing, so the list keeps its 7 entries.
    ClassDB::get_property_list("DbNowhere", &inherited);
    EXPECT_EQ(inherited.size(), 7);

    DbCircle *circle = memnew(DbCircle);
    // Listed through an object, each class starts with a category entry that carries its name,
    // then its registered properties, then the run-time ones. Reversing swaps the order of the
    // classes and leaves the order inside each class alone.
    const std::vector<std::string> forward = {"DbShape", "late", "Geometry", "sides",  "slot_3",
                                              "secret",  "area", "DbCircle", "radius", "spin"};
    const std::vector<std::string> reversed = {"DbCircle", "radius", "spin",   "DbShape", "late",
                                               "Geometry", "sides",  "slot_3", "secret",  "area"};
    const List<PropertyInfo> listed = circle->chain(false);
    EXPECT_EQ(names_of(listed), forward);
    EXPECT_EQ(names_of(circle->chain(true)), reversed);

    const PropertyInfo &category = listed.front()->get();
    EXPECT_EQ(category.type, Variant::NIL);
    EXPECT_EQ(category.usage, (uint32_t)PROPERTY_USAGE_CATEGORY);
    EXPECT_EQ(category.hint, PROPERTY_HINT_NONE);
    EXPECT_EQ(category.class_name, StringName());
    for (const List<PropertyInfo>::Element *E = listed.front(); E; E = E->next()) {
        if (E->get().name == "secret") {
            EXPECT_EQ(E->get().usage, 0u); // hidden by the object...
        }
    }
    List<PropertyInfo> again;
    ClassDB::get_property_list("DbShape", &again, true);
    // The entry before the last is "secret", as "area" was added after it. Another property
    // registered at the end of DbShape would shift this position.
    EXPECT_EQ(again.back()->prev()->get().usage, (uint32_t)PROPERTY_USAGE_DEFAULT); // ...not in the record
    memdelete(circle);
}

TEST_F(ClassDBTest, PropertyDefaultsComeFromAFreshObject) {
    bool valid = false;
    EXPECT_EQ((float)ClassDB::get_property_default("DbCircle", "radius", &valid), 2.5f);
    EXPECT_TRUE(valid);
    EXPECT_EQ((int)ClassDB::get_property_default("DbCircle", "sides", &valid), 3);
    // The property was added with DbShape's getter, so a DbCircle gives 3 * 10 = 30 here and not
    // the 18 of its own get_area.
    EXPECT_EQ((int)ClassDB::get_property_default("DbCircle", "area", &valid), 30);
    ClassDB::get_property_default("DbCircle", "secret", &valid); // hidden by the object
    EXPECT_FALSE(valid);
    ClassDB::get_property_default("DbCircle", "Geometry", &valid); // a group marker, not a property
    EXPECT_FALSE(valid);

    // The object's own value would be 3, so reading 4 shows that collecting the defaults does not
    // overwrite one that was set before.
    ClassDB::set_property_default("DbShape", "sides", 4); // before the first query: kept
    EXPECT_EQ((int)ClassDB::get_property_default("DbShape", "sides", &valid), 4);

    // Abstract: nothing to read, yet the class counts as collected.
    ReportCounter reports;
    EXPECT_EQ(ClassDB::get_property_default("DbSketch", "x", &valid).get_type(), Variant::NIL);
    EXPECT_FALSE(valid);
    EXPECT_EQ(reports.count(), 0);
    // A default set after the empty collection is found, although DbSketch has no such property
    // and no object of it can be made.
    ClassDB::set_property_default("DbSketch", "x", 9);
    EXPECT_EQ((int)ClassDB::get_property_default("DbSketch", "x", &valid), 9);
    EXPECT_TRUE(valid);
}

TEST_F(ClassDBTest, TheFirstClassRecordedForAnExtensionStays) {
    ClassDB::add_resource_base_extension("dbshape", "DbShape");
    // This second entry must be ignored. Had it replaced the first, the DbShape query below would
    // find nothing, since a DbShape is not a DbCircle.
    ClassDB::add_resource_base_extension("dbshape", "DbCircle");
    List<String> for_shape;
    ClassDB::get_extensions_for_type("DbShape", &for_shape);
    EXPECT_EQ(for_shape.size(), 1);
    List<String> for_circle; // a DbCircle is a DbShape
    ClassDB::get_extensions_for_type("DbCircle", &for_circle);
    EXPECT_EQ(for_circle.size(), 1);
    List<String> for_object;
    ClassDB::get_extensions_for_type("Object", &for_object);
    EXPECT_EQ(for_object.size(), 0);
}

// -- Descriptions ----------------------------------------------------------------------------------

TEST_F(ClassDBTest, PropertyInfoAndMethodInfoAsDictionaries) {
    // With the resource type hint the class name is taken from the hint string, and the last
    // argument has no effect.
    const PropertyInfo texture(Variant::OBJECT, "icon", PROPERTY_HINT_RESOURCE_TYPE, "Texture", PROPERTY_USAGE_DEFAULT,
                               "Ignored");
    EXPECT_EQ(texture.class_name, StringName("Texture"));

    const Dictionary d = texture;
    const Array keys = d.keys();
    // The order of the keys is compared as well as their names, so adding or moving a key in the
    // conversion breaks this test.
    const char *expected_keys[] = {"name", "class_name", "type", "hint", "hint_string", "usage"};
    ASSERT_EQ(keys.size(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(text(keys[i]), expected_keys[i]);
    }
    EXPECT_EQ((int)*d.getptr("type"), (int)Variant::OBJECT);
    // Written as a number on purpose: the dictionary carries the plain integer, so renumbering the
    // hint enum would be noticed here.
    EXPECT_EQ((int)*d.getptr("hint"), 19);

    const PropertyInfo back = PropertyInfo::from_dict(d);
    EXPECT_EQ(back.type, Variant::OBJECT);
    EXPECT_EQ(text(back.name), "icon");
    EXPECT_EQ(back.class_name, StringName("Texture"));
    EXPECT_EQ(back.hint, PROPERTY_HINT_RESOURCE_TYPE);
    EXPECT_EQ(text(back.hint_string), "Texture");
    EXPECT_EQ(back.usage, (uint32_t)PROPERTY_USAGE_DEFAULT);

    // Missing keys fall back to the defaults of a new PropertyInfo, including a usage of 7.
    const PropertyInfo empty = PropertyInfo::from_dict(Dictionary());
    EXPECT_EQ(empty.type, Variant::NIL);
    EXPECT_EQ(empty.name, "");
    EXPECT_EQ(empty.hint, PROPERTY_HINT_NONE);
    EXPECT_EQ(empty.usage, 7u);
    Dictionary bad_type;
    bad_type["type"] = 1000;
    EXPECT_EQ(PropertyInfo::from_dict(bad_type).type, Variant::NIL); // not a type: stays Nil

    const MethodInfo plain("tick");
    EXPECT_EQ(plain.flags, 1u);
    EXPECT_EQ(plain.id, 0);
    const Dictionary m = plain;
    const Array method_keys = m.keys();
    const char *expected_method_keys[] = {"name", "args", "default_args", "flags", "id", "return"};
    ASSERT_EQ(method_keys.size(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(text(method_keys[i]), expected_method_keys[i]);
    }
    EXPECT_EQ(((Array)*m.getptr("args")).size(), 0);
    EXPECT_EQ(((Array)*m.getptr("default_args")).size(), 0);
    // The return value is written as a full property dictionary even for a method that declares
    // none: type 0, which is Nil, with the default usage.
    const Dictionary ret = *m.getptr("return");
    EXPECT_EQ((int)*ret.getptr("type"), 0);
    EXPECT_EQ((int)*ret.getptr("usage"), 7);

    // A leading type makes this the form with a return value; the arguments follow the name and
    // keep their order, so "by" is at index 1.
    const MethodInfo typed(Variant::BOOL, "move", PropertyInfo(Variant::VECTOR2, "to"),
                           PropertyInfo(Variant::REAL, "by"));
    EXPECT_EQ(typed.return_val.type, Variant::BOOL);
    const Array args = ((Dictionary)typed)["args"];
    ASSERT_EQ(args.size(), 2);
    EXPECT_EQ(text(((Dictionary)args[1])["name"]), "by");

    List<PropertyInfo> list;
    // An empty list gives an empty array, not an error.
    EXPECT_EQ(convert_property_list(&list).size(), 0);
    list.push_back(texture);
    list.push_back(PropertyInfo(Variant::INT, "count"));
    const Array converted = convert_property_list(&list);
    ASSERT_EQ(converted.size(), 2);
    EXPECT_EQ(text(((Dictionary)converted[1])["name"]), "count");
}

// -- Life ------------------------------------------------------------------------------------------

// After a clean-up the classes register again, with their bindings, when they are next used.
TEST(ClassDBLifecycle, ClassesRegisterAgainAfterCleanup) {
    CorePause paused;
    // The second round does the real work: it shows that the first clean-up removed the classes
    // and their binds, and that whatever marks a class as registered was reset too.
    for (int round = 0; round < 2; round++) {
        register_core_types();
        EXPECT_TRUE(ClassDB::class_exists("Reference"));
        EXPECT_FALSE(ClassDB::class_exists("DbShape"));
        const int bindings = shape_bindings;
        // No register_class call is needed: making the first object runs the registration and its
        // bindings, so the counter goes up by exactly one in each round.
        Object *shape = memnew(DbShape); // its first object registers it
        EXPECT_EQ(shape_bindings, bindings + 1);
        EXPECT_NE(ClassDB::get_method("DbShape", "get_sides"), nullptr);
        memdelete(shape);
        unregister_core_types();
    }
}

} // namespace

// -- Threads and sealing ---------------------------------------------------------------------------

namespace {

// Runs p_work on its own thread and waits at most p_seconds for it. A thread that does not come
// back is a deadlock: the process cannot go on, so it ends with a message.
template <class F> void run_or_die(F p_work, int p_seconds, const char *p_what) {
    std::packaged_task<void()> task(p_work);
    // Taken before the task moves into the thread, as the moved-from task no longer has a state to
    // give a future for.
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    if (done.wait_for(std::chrono::seconds(p_seconds)) != std::future_status::ready) {
        fprintf(stderr, "%s did not finish within %d s: a deadlock\n", p_what, p_seconds);
        fflush(stderr);
        // Ends the process without running destructors or exit handlers. A normal return is not
        // possible: destroying a thread that can still be joined calls std::terminate, and joining
        // it would wait for ever. The message is flushed first for the same reason.
        std::_Exit(1);
    }
    worker.join();
}

} // namespace

// One thread registers (holding the engine-wide lock, as register_class does) while another fails
// lookups (each a report): neither may wait for the other.
TEST(ClassDBThreads, LookupsRacingRegistrationNeverDeadlock) {
    CorePause paused;
    register_core_types();
    // Two counters with different reach: this one collects reports from all threads, the next just
    // those of the thread that runs the test. Together they show where the reports were filed.
    ReportCounter all_reports(ReportCounter::ALL_THREADS);
    ReportCounter own_reports; // this thread's only
    run_or_die(
        [] {
            std::thread registering([] {
                for (int i = 0; i < 300; i++) {
                    // Taken and released in each round, so the two threads can interleave 300
                    // times instead of once.
                    _GlobalLock global_lock_scope;
                    ClassDB::_add_class2(StringName(String("DbRacer") + itos(i)), StringName("Object"));
                }
            });
            std::thread failing([] {
                for (int i = 0; i < 300; i++) {
                    // Each round files two reports, one per failed lookup, which adds up to the
                    // 600 expected below. The registering thread must add none.
                    EXPECT_EQ(ClassDB::get_parent_class("DbNowhere"), StringName());
                    EXPECT_FALSE(ClassDB::is_parent_class("DbNowhere", "Object"));
                }
            });
            registering.join();
            failing.join();
        },
        30, "registration racing failed lookups");
    EXPECT_EQ(all_reports.count(), 600);
    EXPECT_EQ(own_reports.count(), 0); // the reports came from another thread
    EXPECT_EQ(all_reports.last().message, "Cannot get class 'DbNowhere'.");
    // The last name registered, which shows that the other thread got through its whole loop.
    EXPECT_TRUE(ClassDB::class_exists("DbRacer299"));
    unregister_core_types();
}

TEST(ClassDBThreads, ASealedTableRefusesRegistrationAndStillAnswers) {
    CorePause paused;
    register_core_types();
    // Has to come before the seal; the lookups and the refused additions below all need the
    // DbShape record.
    ClassDB::register_class<DbShape>();
    ClassDB::seal();
    ASSERT_TRUE(ClassDB::is_sealed());

    ReportCounter reports;
    // Three kinds of late addition: a class, a constant and a signal. Each is refused with one
    // report and leaves the table as it was.
    ClassDB::_add_class2("DbLate", "Object");
    ClassDB::bind_integer_constant("DbShape", "", "LATE_CONSTANT", 1);
    ClassDB::add_signal("DbShape", MethodInfo("late_signal"));
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.reports()[0].message,
              "Cannot register class 'DbLate': the class table is sealed once start-up has registered every class. "
              "Register it in its layer's registration function.");
    EXPECT_FALSE(ClassDB::class_exists("DbLate"));
    EXPECT_FALSE(ClassDB::has_signal("DbShape", "late_signal"));

    // Lookups work as before, from many threads at once, without the lock.
    std::vector<std::thread> readers;
    // The eight threads add to one counter, so it has to be atomic. It goes up when both lookups
    // of a round succeed, so 8 * 1000 = 8000 means that no lookup failed in any thread.
    std::atomic<int> found{0};
    for (int t = 0; t < 8; t++) {
        readers.emplace_back([&found] {
            for (int i = 0; i < 1000; i++) {
                if (ClassDB::get_method("DbShape", "get_sides") && ClassDB::is_parent_class("DbShape", "Object")) {
                    found++;
                }
            }
        });
    }
    // All readers must be joined before the counter is read and before the core types are taken
    // down, as they use both.
    for (std::thread &reader : readers) {
        reader.join();
    }
    EXPECT_EQ(found.load(), 8000);
    EXPECT_EQ(reports.count(), 3);
    unregister_core_types(); // clean-up unseals: the next start-up registers again
    EXPECT_FALSE(ClassDB::is_sealed());
}
