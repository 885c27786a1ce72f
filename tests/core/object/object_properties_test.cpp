/*
 * Checks how an Object resolves names given at run time: properties, metadata, and paths into a
 * property's members. It also covers two plain records, MethodInfo rebuilt from a dictionary and
 * the ordering of ConnectionRecord. Sprite supplies one property for each route a name can take,
 * and the tests read the outcome from a `valid` flag rather than from the value, since nil can be
 * a proper answer. A ReportCounter runs beside most of them, so that a lookup which should fail
 * quietly is also shown to report nothing. Objects are raw pointers, freed at the end of the test
 * that made them.
 */
#include "core/object/object.h"

#include <gtest/gtest.h>

#include "core/templates/pool_vector.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A registered property ("position"), a translatable one ("title") and one answered by the class
// hooks ("hooked").
class Sprite : public Object {
    VXCLASS(Sprite, Object);

    Vector2 position;
    String title;
    // Never registered with ClassDB, so _set and _get are what make it reachable by name.
    int hooked = 0;

    void set_position(const Vector2 &p_position) { position = p_position; }
    Vector2 get_position() const { return position; }
    void set_title(const String &p_title) { title = p_title; }
    String get_title() const { return title; }

protected:
    // The return value says whether the name was taken, not whether the value was good. Returning
    // true for every name would make the unknown name "nothing" look valid.
    bool _set(const StringName &p_name, const Variant &p_value) {
        if (p_name != StringName("hooked")) {
            return false;
        }
        hooked = p_value;
        return true;
    }
    // Found or not is told by the return value alone, so a `hooked` of 0 still counts as an
    // answer.
    bool _get(const StringName &p_name, Variant &r_value) const {
        if (p_name != StringName("hooked")) {
            return false;
        }
        r_value = hooked;
        return true;
    }
    static void _bind_methods() {
        ClassDB::bind_method("set_position", &Sprite::set_position);
        ClassDB::bind_method("get_position", &Sprite::get_position);
        ClassDB::bind_method("set_title", &Sprite::set_title);
        ClassDB::bind_method("get_title", &Sprite::get_title);
        // The accessors are given by name, so these strings must match the names bound above.
        ClassDB::add_property("Sprite", PropertyInfo(Variant::VECTOR2, "position"), "set_position", "get_position");
        // The INTL usage is what get_translatable_strings looks for; "position" is registered
        // without it and is not collected.
        ClassDB::add_property(
            "Sprite", PropertyInfo(Variant::STRING, "title", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT_INTL),
            "set_title", "get_title");
    }
};

class ObjectPropertiesTest : public testing::Test {};

// Builds the name path that set_indexed and get_indexed take: the property first, then the member
// inside its value. An empty list gives an empty path, which the callers must refuse.
Vector<StringName> path(std::initializer_list<const char *> p_names) {
    Vector<StringName> names;
    for (const char *name : p_names) {
        names.push_back(name);
    }
    return names;
}

TEST_F(ObjectPropertiesTest, NamesResolveThroughSettersHooksAndSpecialNames) {
    Sprite *s = memnew(Sprite);
    ReportCounter reports;
    bool valid = false;

    // The flag starts out false, so a true afterwards was written by set itself.
    s->set("position", Vector2(1, 2), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(Vector2(s->get("position", &valid)), Vector2(1, 2));
    EXPECT_TRUE(valid);

    s->set("hooked", 9, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ((int)s->get("hooked"), 9);

    // The flag is still true from the call before, so set has to clear it on failure, not just
    // leave it alone.
    s->set("nothing", 1, &valid);
    EXPECT_FALSE(valid);
    s->set("nothing", 1); // without a flag: silently nothing
    EXPECT_EQ(s->get("nothing", &valid).get_type(), Variant::NIL);
    EXPECT_FALSE(valid);

    // Class constants read as properties.
    EXPECT_EQ((int)s->get("CONNECT_ONESHOT", &valid), 4);
    EXPECT_TRUE(valid);

    // No script is attached, so the value is nil although the name is known. Only the flag tells
    // this apart from the unknown name above.
    EXPECT_EQ(s->get("script", &valid).get_type(), Variant::NIL);
    EXPECT_TRUE(valid);
    // Covers the unknown names too: failing to resolve one is an answer, not a reported error.
    EXPECT_EQ(reports.count(), 0);
    memdelete(s);
}

TEST_F(ObjectPropertiesTest, MetadataIsADictionaryInInsertionOrder) {
    Object *o = memnew(Object);
    ReportCounter reports;
    o->set_meta("b", 1);
    o->set_meta("a", 2);
    o->set_meta("b", 3);              // replaced in place
    o->set_meta("absent", Variant()); // nil on a missing key: nothing
    const PoolStringArray names = o->get_meta_list();
    // Three names were written, but nil under "absent" made no entry. "b" keeps its first place
    // although its value came last.
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0], "b");
    EXPECT_EQ(names[1], "a");
    EXPECT_EQ((int)o->get_meta("b"), 3);
    // Nil on a key that exists removes it, so nil is never a stored value.
    o->set_meta("b", Variant());
    EXPECT_FALSE(o->has_meta("b"));
    o->remove_meta("never");

    // Defaults that are not nil are returned as they are, zero included.
    EXPECT_EQ((int)o->get_meta("missing", 0), 0);
    // The type is compared because a nil converted to bool would also read as false.
    EXPECT_EQ(o->get_meta("missing", false).get_type(), Variant::BOOL);
    EXPECT_EQ(reports.count(), 0);
    // Without a default there is nothing to fall back on, so this read is the one that reports. It
    // comes after the zero count for that reason.
    EXPECT_EQ(o->get_meta("missing").get_type(), Variant::NIL);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().function, "get_meta");

    // "__meta__" reads the live dictionary and writes a copy.
    Dictionary live = o->get("__meta__");
    // Dictionary handles share their contents, so this write through the copy reaches the object.
    live["c"] = 5;
    EXPECT_TRUE(o->has_meta("c"));
    Dictionary given;
    given["d"] = 6;
    o->set("__meta__", given);
    // Written after the set, so it must stay out of the object. "c" is gone as well, because the
    // set replaced the whole dictionary and did not merge.
    given["e"] = 7;
    EXPECT_TRUE(o->has_meta("d"));
    EXPECT_FALSE(o->has_meta("e"));
    EXPECT_FALSE(o->has_meta("c"));
    o->set("__meta__", 12); // not a dictionary: empty
    EXPECT_EQ(o->get_meta_list().size(), 0);
    memdelete(o);
}

// An object that never had metadata answers as one with an empty dictionary; reading "__meta__"
// still gives the live dictionary, so a write through it is the object's metadata.
TEST_F(ObjectPropertiesTest, AnObjectWithoutMetadataAnswersEveryRead) {
    Object *o = memnew(Object);
    ReportCounter reports;
    EXPECT_FALSE(o->has_meta("a"));
    EXPECT_EQ(o->get_meta_list().size(), 0);
    EXPECT_EQ((int)o->get_meta("a", 4), 4);
    o->remove_meta("a");
    // Neither the removal above nor this nil write may leave metadata behind; the property list
    // read next would show it.
    o->set_meta("a", Variant());
    List<PropertyInfo> list;
    o->get_property_list(&list);
    EXPECT_EQ(list.back()->get().name, "script"); // no "__meta__" entry
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(o->get_meta("a").get_type(), Variant::NIL);
    EXPECT_EQ(reports.count(), 1);

    bool valid = false;
    Dictionary live = o->get("__meta__", &valid);
    EXPECT_TRUE(valid);
    EXPECT_TRUE(live.empty());
    // The dictionary was handed out empty, yet it has to be the object's own and not a temporary
    // one, or this entry would be lost.
    live["b"] = 2;
    EXPECT_EQ((int)o->get_meta("b"), 2);
    memdelete(o);
}

TEST_F(ObjectPropertiesTest, PropertyListEndsWithScriptAndMetadata) {
    Sprite *s = memnew(Sprite);
    List<PropertyInfo> list;
    s->get_property_list(&list);
    // At least the category, "position", "title" and "script".
    ASSERT_GE(list.size(), 4);
    EXPECT_EQ(list.back()->get().name, "script");
    EXPECT_EQ(list.back()->get().type, Variant::OBJECT);
    EXPECT_EQ(list.back()->get().hint, PROPERTY_HINT_RESOURCE_TYPE);
    EXPECT_EQ(list.back()->get().hint_string, "Script");
    EXPECT_EQ(list.front()->get().name, "Sprite"); // its category first: Object lists nothing of its own

    s->set_meta("m", 1);
    list.clear();
    s->get_property_list(&list);
    EXPECT_EQ(list.back()->get().name, "__meta__");
    EXPECT_EQ(list.back()->get().type, Variant::DICTIONARY);
    EXPECT_EQ(list.back()->get().usage, 1048581u);
    EXPECT_EQ(list.back()->prev()->get().name, "script");

    // Only the translatable texts that are not empty.
    List<String> texts;
    s->get_translatable_strings(&texts);
    // "title" is marked translatable but still holds an empty string.
    EXPECT_TRUE(texts.empty());
    s->set("title", "Hello");
    s->get_translatable_strings(&texts);
    ASSERT_EQ(texts.size(), 1);
    EXPECT_EQ(texts.front()->get(), "Hello");
    memdelete(s);
}

TEST_F(ObjectPropertiesTest, IndexedAccessWritesMemberCopiesBack) {
    Sprite *s = memnew(Sprite);
    s->set("position", Vector2(1, 2));
    bool valid = false;

    // The vector is held by value, so the changed copy must go back through the property: (1, 2)
    // with x set to 7 is stored as (7, 2).
    s->set_indexed(path({"position", "x"}), 7, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(Vector2(s->get("position")), Vector2(7, 2));
    EXPECT_EQ((float)s->get_indexed(path({"position", "y"}), &valid), 2.0f);
    EXPECT_TRUE(valid);

    struct Case {
        Vector<StringName> names;
    };
    // In order: no name at all, an unknown property, an unknown member of a known property, and a
    // member asked of x, which is a plain number.
    const Case failing[] = {
        {path({})}, {path({"nothing", "x"})}, {path({"position", "q"})}, {path({"position", "x", "y"})}};
    for (const Case &c : failing) {
        // Raised before each call so that the false checked afterwards comes from that call.
        valid = true;
        s->set_indexed(c.names, 9, &valid);
        EXPECT_FALSE(valid) << c.names.size();
        valid = true;
        EXPECT_EQ(s->get_indexed(c.names, &valid).get_type(), Variant::NIL);
        EXPECT_FALSE(valid);
    }
    // A failed write changes nothing, even where the first part of the path did resolve.
    EXPECT_EQ(Vector2(s->get("position")), Vector2(7, 2));

    // The script-facing forms take a property path.
    s->call("set_indexed", NodePath("position:y"), 3);
    // A path with one name returns the whole property: y is now 3 and x is still 7.
    EXPECT_EQ(Vector2(s->call("get_indexed", NodePath("position"))), Vector2(7, 3));
    memdelete(s);
}

TEST(MethodInfoTest, FromDictionaryReadsThePresentKeysOnly) {
    const MethodInfo empty = MethodInfo::from_dict(Dictionary());
    // The expected values come from a default-constructed MethodInfo, so the test does not depend
    // on what the defaults are.
    const MethodInfo plain;
    EXPECT_EQ(empty.name, plain.name);
    EXPECT_EQ(empty.flags, plain.flags);
    EXPECT_EQ(empty.return_val.type, plain.return_val.type);
    EXPECT_EQ(empty.arguments.size(), 0);
    EXPECT_EQ(empty.default_arguments.size(), 0);

    MethodInfo original(Variant::INT, "move", PropertyInfo(Variant::VECTOR2, "by"), PropertyInfo(Variant::BOOL, "fast"));
    // One default for two arguments, so a mix-up of the two lists would show in their sizes.
    original.default_arguments.push_back(false);
    original.flags = METHOD_FLAG_NORMAL | METHOD_FLAG_CONST;
    const MethodInfo back = MethodInfo::from_dict(Dictionary(original));
    EXPECT_EQ(back.name, String("move"));
    EXPECT_EQ(back.return_val.type, Variant::INT);
    ASSERT_EQ(back.arguments.size(), 2);
    EXPECT_EQ(back.arguments[1].name, String("fast"));
    EXPECT_EQ(back.arguments[1].type, Variant::BOOL);
    ASSERT_EQ(back.default_arguments.size(), 1);
    EXPECT_EQ(back.default_arguments[0], Variant(false));
    EXPECT_EQ(back.flags, original.flags);
}

TEST(ConnectionRecordTest, OrderIsSourceSignalTargetMethod) {
    Object a;
    Object b; // created later: the larger instance id
    auto record = [](Object *p_source, const char *p_signal, Object *p_target, const char *p_method) {
        Object::ConnectionRecord c;
        c.source = p_source;
        c.signal = p_signal;
        c.target = p_target;
        c.method = p_method;
        return c;
    };
    const StringName s1 = "s1";
    const StringName s2 = "s2";
    const bool s1_first = s1 < s2; // names compare by identity, whatever their text
    // The smaller name is picked at run time, since the text does not tell which of the two sorts
    // first.
    const char *first = s1_first ? "s1" : "s2";
    const char *second = s1_first ? "s2" : "s1";

    // In these checks a later field is set to disagree with the deciding one. Here a comes before
    // b as source, although both the signal and the target would order the records the other way.
    EXPECT_TRUE(record(&a, second, &b, "m") < record(&b, first, &a, "m")); // the source decides first
    EXPECT_TRUE(record(&a, first, &b, "m") < record(&a, second, &a, "m")); // then the signal
    EXPECT_TRUE(record(&a, first, &a, second) < record(&a, first, &b, first)); // then the target
    EXPECT_TRUE(record(&a, first, &a, first) < record(&a, first, &a, second)); // then the method
    // Equal records are not less than each other, as a strict ordering for sorted containers
    // requires.
    EXPECT_FALSE(record(&a, first, &a, first) < record(&a, first, &a, first));
}

} // namespace
