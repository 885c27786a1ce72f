/*
 * Exercises the storage of node trees as index-based records and the way back to live nodes.
 * States are built by hand through the add helpers or by packing a live tree, then turned into a
 * dictionary, decoded, instanced or packed again, and the result is compared with what went in.
 * Hand-built records refer to names, values and node paths by index, so the order in which a test
 * adds them matters. Trees made by memnew or by instancing belong to the test, which frees the
 * root once it has read what it needs. The edit-state tests go round more than once: pack,
 * instance for editing, change, pack again, and check that just the differences were stored.
 */
#include "scene/resources/packed_scene.h"

#include <gtest/gtest.h>

#include "core/string/print_string.h"
#include "scene/animation/animation_player.h"
#include "scene/main/instance_placeholder.h"
#include "scene/main/timer.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A node with two resource slots, for local-to-scene copies.
class ResourceHolder : public Node {
    // Two slots are needed to tell one copy used twice from two separate copies of the same
    // resource.
    VXCLASS(ResourceHolder, Node);

    Ref<Resource> first;
    Ref<Resource> second;

protected:
    static void _bind_methods() {
        // A state sets properties by name, so both slots must be known to ClassDB. The accessors
        // are bound before add_property, which refers to them by name.
        ClassDB::bind_method("set_first", &ResourceHolder::set_first);
        ClassDB::bind_method("get_first", &ResourceHolder::get_first);
        ClassDB::bind_method("set_second", &ResourceHolder::set_second);
        ClassDB::bind_method("get_second", &ResourceHolder::get_second);
        ClassDB::add_property("ResourceHolder", PropertyInfo(Variant::OBJECT, "first"), "set_first", "get_first");
        ClassDB::add_property("ResourceHolder", PropertyInfo(Variant::OBJECT, "second"), "set_second", "get_second");
    }

public:
    void set_first(const Ref<Resource> &p_res) { first = p_res; }
    Ref<Resource> get_first() const { return first; }
    void set_second(const Ref<Resource> &p_res) { second = p_res; }
    Ref<Resource> get_second() const { return second; }
};

// Adds the type name, then the node name, then the record (one statement each: argument order
// is unspecified).
int add(SceneState *p_state, int p_parent, int p_owner, const char *p_type, const char *p_name, int p_instance = -1,
        int p_index = -1) {
    // On a fresh state the first call gives the type index 0 and the node name index 1. Several
    // tests rely on this order when they pass a bare 0 or 1 to add_node as type or name.
    const int type = p_state->add_name(p_type);
    const int name = p_state->add_name(p_name);
    // Returns the index of the new record, which later records use as parent or owner, or -1 if
    // the record is refused, as happens for a child index of 16383.
    return p_state->add_node(p_parent, p_owner, type, name, p_instance, p_index);
}

// The record itself keeps two indices, one into the names and one into the values, so both must be
// added before the property is attached to the node.
int add_property(SceneState *p_state, int p_node, const char *p_name, const Variant &p_value) {
    const int name = p_state->add_name(p_name);
    const int value = p_state->add_value(p_value);
    p_state->add_node_property(p_node, name, value);
    return value;
}

// Shared fixture: it registers the helper class and supplies one small state that covers a
// property, a group, a grandchild and a connection with a bind.
class PackedSceneTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GoogleTest runs this once for each suite, and EditStatePackingTest inherits it, so it
        // can run twice in one process. The check keeps the class from being registered a second
        // time.
        if (!ClassDB::class_exists("ResourceHolder")) {
            ClassDB::register_class<ResourceHolder>();
        }
    }

    // Root (Node) > Clock (Timer, wait_time 2.5, group "clocks") > Leaf (Node); Clock's timeout
    // renames Root.
    static Ref<SceneState> small_state() {
        // The records get the indices Root 0, Clock 1 and Leaf 2, and tests address them by these
        // numbers.
        Ref<SceneState> s;
        s.instance();
        const int root = add(s.ptr(), -1, -1, "Node", "Root", -1, -1);
        const int clock = add(s.ptr(), root, root, "Timer", "Clock", -1, -1);
        add_property(s.ptr(), clock, "wait_time", 2.5);
        s->add_node_group(clock, s->add_name("clocks"));
        // Parent and owner differ here: Leaf hangs below Clock but belongs to the scene of Root,
        // which is what makes it part of this scene.
        add(s.ptr(), clock, root, "Node", "Leaf", -1, -1);
        Vector<int> binds;
        // Binds are indices into the state's values, not the values themselves. This one becomes
        // the argument of set_name when the signal fires.
        binds.push_back(s->add_value("Renamed"));
        const int signal = s->add_name("timeout");
        const int method = s->add_name("set_name");
        // The flags are 0 on purpose: the instancing test expects the persist flag on the live
        // connection although the record does not carry it.
        s->add_connection(clock, root, signal, method, 0, binds);
        return s;
    }
};

TEST_F(PackedSceneTest, FreshStateHasTheEmptyDictionaryForm) {
    Ref<PackedScene> scene;
    scene.instance();
    EXPECT_FALSE(scene->can_instance());
    EXPECT_EQ(scene->get_state()->get_node_count(), 0);
    // The property named _bundled exposes the dictionary form, so a scene without nodes must still
    // yield a complete dictionary with its version and an empty node stream.
    Dictionary d = scene->get("_bundled");
    EXPECT_EQ(int(d["node_count"]), 0);
    EXPECT_EQ(int(d["version"]), 2);
    // The key for the base scene is present only if a base was set; the inherited-scene test
    // further down sees it with value 0.
    EXPECT_FALSE(d.has("base_scene"));
    EXPECT_EQ(PoolIntArray(d["nodes"]).size(), 0);

    Ref<SceneState> s;
    s.instance();
    // A path index carries the bit 0x40000000, so one parent field can hold either a node index or
    // a path index. The first path has index 0 and therefore reads 0x40000000, the fourth
    // 0x40000003.
    EXPECT_EQ(s->add_node_path(NodePath("a")), 0x40000000);
}

TEST_F(PackedSceneTest, DictionaryFormRoundTripsAndPacksNameWithIndex) {
    Ref<SceneState> s = small_state();
    // 16382 is the largest child index that fits. The index is stored plus one in the 14 bits
    // above the 18 bits of the name: 16382 + 1 = 16383 = 0x3FFF fills them all. The top bit of the
    // int is then set, so decoding must not let the sign spread into the index.
    const int far = s->add_node(0, 0, 0, s->add_name("Far"), -1, 16382);
    ASSERT_GE(far, 0);
    Dictionary d = s->get_bundled_scene();

    Ref<SceneState> back;
    back.instance();
    // Decoding goes into a second, empty state, so what is read below can come from the dictionary
    // alone.
    back->set_bundled_scene(d);
    EXPECT_EQ(back->get_node_count(), 4);
    EXPECT_EQ(back->get_node_index(far), 16382);
    EXPECT_EQ(back->get_connection_count(), 1);
    EXPECT_EQ(text(back->get_node_path(2)), "./Clock/Leaf");
    // With true as second argument the path stops at the parent: Leaf gives the path of Clock,
    // Clock gives the root as a dot, and the root, which has no parent, gives an empty path.
    EXPECT_EQ(text(back->get_node_path(2, true)), "./Clock");
    EXPECT_EQ(text(back->get_node_path(1, true)), ".");
    EXPECT_EQ(text(back->get_node_path(0, true)), "");
    EXPECT_EQ(text(back->get_connection_source(0)), "./Clock");
    // Encoding the decoded state again must give the same dictionary, so nothing is lost or
    // reordered even in fields that have no check of their own above.
    EXPECT_TRUE(Variant(back->get_bundled_scene()).deep_equal(d));

    // 0x00040005: name 5, child index 0; 0x00000005: name 5, no index.
    Dictionary raw;
    PoolStringArray names;
    for (int i = 0; i < 6; i++) {
        names.push_back("n" + itos(i));
    }
    raw["names"] = names;
    raw["variants"] = Array();
    raw["node_count"] = 2;
    PoolIntArray nodes;
    // Two bare records of seven ints each: parent, owner, type, name with child index, instance,
    // property count, group count. A stored index part of 0 means none and 1 means child index 0:
    // 0x00040005 >> 18 is 1, minus one gives 0, and the low 18 bits give name 5.
    const int ints[] = {-1, -1, 0, 0x00000005, -1, 0, 0, 0, 0, 0, 0x00040005, -1, 0, 0};
    for (int v : ints) {
        nodes.push_back(v);
    }
    raw["nodes"] = nodes;
    raw["conn_count"] = 0;
    raw["conns"] = PoolIntArray();
    Ref<SceneState> decoded;
    decoded.instance();
    decoded->set_bundled_scene(raw); // no "version", no "node_paths": accepted
    ASSERT_EQ(decoded->get_node_count(), 2);
    // Six names are present, so index 5 is the last valid one, and a wrong mask would show up as
    // another name or as a refusal.
    EXPECT_EQ(String(decoded->get_node_name(0)), "n5");
    EXPECT_EQ(decoded->get_node_index(0), -1);
    EXPECT_EQ(decoded->get_node_index(1), 0);
}

// Each case spoils one thing in a valid dictionary. Refusal must be all or nothing: the target
// state already holds a node, and that node must still be there afterwards.
TEST_F(PackedSceneTest, MalformedDictionariesAreRefusedAndChangeNothing) {
    const Dictionary good = small_state()->get_bundled_scene();
    struct Case {
        const char *what;
        std::function<void(Dictionary &)> spoil;
    };
    // The changed array is put back under its key, so the dictionary that is decoded holds the new
    // value. The cases capture this helper by reference, which works because both live until the
    // end of the test.
    auto nodes_with = [](Dictionary &d, int p_at, int p_value) {
        PoolIntArray n = d["nodes"];
        n.set(p_at, p_value);
        d["nodes"] = n;
    };
    const std::vector<Case> cases = {
        {"version too new", [](Dictionary &d) { d["version"] = 3; }},
        {"missing key", [](Dictionary &d) { d.erase("conns"); }},
        {"fewer ints than records", [](Dictionary &d) { d["node_count"] = 100; }},
        {"stream ends inside a record",
         [](Dictionary &d) {
             PoolIntArray n = d["nodes"];
             // The node count stays as it was, so the reader meets the end of the data while it
             // still expects more of the last record.
             ASSERT_EQ(n.resize(n.size() - 2), OK);
             d["nodes"] = n;
         }},
        {"property count past the end", [&](Dictionary &d) { nodes_with(d, 5 + 8, 1000000); }},
        {"name outside the names", [&](Dictionary &d) { nodes_with(d, 3, 0x3FFFF); }},
        {"parent not earlier", [&](Dictionary &d) { nodes_with(d, 8, 1); }},
        {"parent path outside the paths", [&](Dictionary &d) { nodes_with(d, 8, 0x40000003); }},
        {"owner outside the nodes", [&](Dictionary &d) { nodes_with(d, 9, 77); }},
        {"root with a parent", [&](Dictionary &d) { nodes_with(d, 0, 0); }},
        {"value outside the values", [&](Dictionary &d) { nodes_with(d, 7 + 7 + 1, 99); }},
        {"bind outside the values",
         [](Dictionary &d) {
             PoolIntArray c = d["conns"];
             // Places 0 to 5 of a connection hold source, target, signal, method, flags and bind
             // count, in the order add_connection takes them. Place 6 is therefore the first bind,
             // and the state has far fewer than 43 values.
             c.set(6, 42);
             d["conns"] = c;
         }},
        {"connection end outside the nodes",
         [](Dictionary &d) {
             PoolIntArray c = d["conns"];
             // Place 1 is the target of the connection. The state has the nodes 0 to 2, so 9 names
             // none of them.
             c.set(1, 9);
             d["conns"] = c;
         }},
        {"base scene outside the values", [](Dictionary &d) { d["base_scene"] = 50; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A deep copy keeps one case from leaking its damage into the next, which would let a
        // later case be refused for the wrong reason.
        Dictionary bad = good.duplicate(true);
        c.spoil(bad);
        Ref<SceneState> s;
        s.instance();
        // A node put in beforehand makes a half-applied load visible: an empty state could not
        // show whether the old contents survived.
        add(s.ptr(), -1, -1, "Node", "Kept", -1, -1);
        ReportCounter reports;
        s->set_bundled_scene(bad);
        // At least one report is asked for rather than exactly one, so the test does not fix how
        // many messages a refusal writes.
        EXPECT_GE(reports.count(), 1);
        EXPECT_EQ(s->get_node_count(), 1);
        EXPECT_EQ(String(s->get_node_name(0)), "Kept");
    }
}

TEST_F(PackedSceneTest, ChildIndexBeyondTheStoredRangeIsRefused) {
    Ref<SceneState> s;
    s.instance();
    ReportCounter reports;
    // 16383 + 1 = 16384 needs a fifteenth bit, and the field has 14. The record must be refused as
    // a whole, so the node count stays 0.
    EXPECT_EQ(add(s.ptr(), -1, -1, "Node", "Root", -1, 16383), -1);
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(s->get_node_count(), 0);

    // Packing a node at position 16,383 among children it stores fails instead of losing it.
    Node *root = memnew(Node);
    Node *holder = memnew(Node);
    root->add_child(holder);
    holder->set_owner(root);
    holder->set_editable_instance(true); // its nodes may hold changes of the root's scene
    Node *inner = memnew(Node);
    holder->add_child(inner);
    inner->set_owner(holder);
    // These siblings take the positions 0 to 16382, so the next child lands on 16383, the first
    // position that cannot be stored. They have no owner and would not be stored themselves, but
    // they still count for the position.
    for (int i = 0; i < 16383; i++) {
        inner->add_child(memnew(Node));
    }
    Node *last = memnew(Node);
    inner->add_child(last);
    last->set_owner(root); // its parent belongs to another scene: its position is stored
    Ref<PackedScene> scene;
    scene.instance();
    // Clears the report made by add above; otherwise it would satisfy the check after packing on
    // its own.
    reports.clear();
    EXPECT_NE(scene->pack(root), OK);
    EXPECT_GE(reports.count(), 1);
    // A failed pack must leave no partial scene behind, although root and holder could have been
    // stored before the last node was reached.
    EXPECT_EQ(scene->get_state()->get_node_count(), 0);
    // Freeing the root frees the whole tree, the thousands of unnamed children included.
    memdelete(root);
}

TEST_F(PackedSceneTest, InstancingBuildsNodesPropertiesGroupsOwnersAndConnections) {
    Ref<PackedScene> scene;
    scene.instance();
    // The contents pass through the dictionary form, so this test also covers instancing from
    // decoded records. The path is set afterwards, and the state must report it as well.
    scene->get_state()->set_bundled_scene(small_state()->get_bundled_scene());
    scene->set_path("res://small.tscn");
    EXPECT_EQ(scene->get_state()->get_path(), "res://small.tscn");

    Node *root = scene->instance();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(String(root->get_name()), "Root");
    // The root remembers the scene file it came from. Packing uses this later to store a node as
    // an instance of that file.
    EXPECT_EQ(root->get_filename(), "res://small.tscn");
    Timer *clock = Object::cast_to<Timer>(root->get_node_or_null(NodePath("Clock")));
    ASSERT_NE(clock, nullptr);
    EXPECT_DOUBLE_EQ(clock->get_wait_time(), 2.5);
    EXPECT_TRUE(clock->is_in_group("clocks"));
    EXPECT_EQ(clock->get_owner(), root);
    Node *leaf = root->get_node_or_null(NodePath("Clock/Leaf"));
    ASSERT_NE(leaf, nullptr);
    // The owner is the root of the scene, not the parent: Leaf sits below Clock and still belongs
    // to Root.
    EXPECT_EQ(leaf->get_owner(), root);

    List<Object::ConnectionRecord> conns;
    clock->get_all_signal_connections(&conns);
    ASSERT_EQ(conns.size(), 1);
    // The record was made with flags 0, so instancing itself has to add the persist flag. Without
    // it, packing this tree again would drop the connection, as packing keeps persistent ones
    // only.
    EXPECT_TRUE(conns.front()->get().flags & Object::CONNECT_PERSIST);
    (void)clock->emit_signal("timeout");
    // The name is read straight after the signal, so the call has to run during the emit, with the
    // stored bind as its argument.
    EXPECT_EQ(String(root->get_name()), "Renamed");
    memdelete(root);

    // A sub-resource path gives no scene file name.
    scene->set_path("res://lib.tres::3");
    root = scene->instance();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->get_filename(), "");
    memdelete(root);

    ReportCounter reports;
    // PackedScene refuses an edit state here with a report and a null result. Tests that need one
    // therefore call instance on the SceneState directly.
    EXPECT_EQ(scene->instance(PackedScene::GEN_EDIT_STATE_MAIN), nullptr);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_NE(reports.last().message.find("Edit state is only for editors"), std::string::npos);
}

// The add methods accept bad indices as they come, so instancing has to check them before it uses
// any. A bad record must give a null root and a report, not a partial tree.
TEST_F(PackedSceneTest, InstancingChecksEveryIndexOfRecordsBuiltUnchecked) {
    struct Case {
        const char *what;
        std::function<void(SceneState *)> build;
    };
    const std::vector<Case> cases = {
        {"no records", [](SceneState *) {}},
        {"parent is itself",
         [](SceneState *s) {
             add(s, -1, -1, "Node", "R", -1, -1);
             // This record gets index 1 and names 1 as its parent. A parent has to come earlier in
             // the list, since nodes are built in record order.
             s->add_node(1, -1, 0, 1, -1, -1);
         }},
        {"non-root without parent",
         [](SceneState *s) {
             add(s, -1, -1, "Node", "R", -1, -1);
             s->add_node(-1, 0, 0, 1, -1, -1);
         }},
        {"name outside the names",
         [](SceneState *s) {
             add(s, -1, -1, "Node", "R", -1, -1);
             // The one add call before left two names, 0 for the type and 1 for the node, so 12
             // lies past the end.
             s->add_node(0, 0, 0, 12, -1, -1);
         }},
        {"path parent outside the paths",
         [](SceneState *s) {
             add(s, -1, -1, "Node", "R", -1, -1);
             // The flag bit marks a path index, here 5, while the state has no paths at all.
             s->add_node(0x40000005, 0, 0, 1, -1, -1);
         }},
        {"instance outside the values", [](SceneState *s) { add(s, -1, -1, "Node", "R", 3, -1); }},
        {"instanced root without base",
         [](SceneState *s) { s->add_node(-1, -1, SceneState::TYPE_INSTANCED, s->add_name("R"), -1, -1); }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Ref<SceneState> s;
        s.instance();
        c.build(s.ptr());
        ReportCounter reports;
        EXPECT_EQ(s->instance(SceneState::GEN_EDIT_STATE_DISABLED), nullptr);
        EXPECT_GE(reports.count(), 1);
    }

    // A state that instanced well is checked again after a change.
    Ref<SceneState> s;
    s.instance();
    add(s.ptr(), -1, -1, "Node", "R", -1, -1);
    // The first call succeeds on purpose: a check result kept from it must not cover the records
    // added afterwards.
    Node *fine = s->instance(SceneState::GEN_EDIT_STATE_DISABLED);
    ASSERT_NE(fine, nullptr);
    memdelete(fine);
    // The only node is 0, so target 7 does not exist. The connection is the single change between
    // the good call and the refused one.
    s->add_connection(0, 7, s->add_name("ready"), s->add_name("queue_free"), 0, Vector<int>());
    ReportCounter reports;
    EXPECT_EQ(s->instance(SceneState::GEN_EDIT_STATE_DISABLED), nullptr);
    EXPECT_GE(reports.count(), 1);
}

TEST_F(PackedSceneTest, UncreatableClassBecomesAPlainNodeWithAWarning) {
    Ref<SceneState> s;
    s.instance();
    // Resource is a registered class but not a node, while NoSuchClass below is not registered at
    // all. Both must end as a plain Node, so that the children keep their place in the tree.
    add(s.ptr(), -1, -1, "Resource", "Root", -1, -1);
    const int child = add(s.ptr(), 0, 0, "NoSuchClass", "Odd", -1, -1);
    // Type 0 is the first name added, which is Resource, so this node cannot be created as asked
    // either. That makes three reports: Root, Odd and Below.
    s->add_node(child, 0, 0, s->add_name("Below"), -1, -1);
    ReportCounter reports;
    Node *root = s->instance(SceneState::GEN_EDIT_STATE_DISABLED);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(reports.count(), 3);
    EXPECT_NE(reports.error(0).find("Node Root of type Resource cannot be created"), std::string::npos);
    EXPECT_EQ(String(root->get_class()), "Node");
    // Below is found under Odd, so a replaced node still takes part in the tree as a parent.
    EXPECT_NE(root->get_node_or_null(NodePath("Odd/Below")), nullptr);
    memdelete(root);
}

TEST_F(PackedSceneTest, ChildIndexMovesTheNodeAndPinnedMetadataIsDropped) {
    Ref<SceneState> s;
    s.instance();
    const int type = s->add_name("Node");
    s->add_node(-1, -1, type, s->add_name("Root"), -1, -1);
    s->add_node(0, 0, type, s->add_name("A"), -1, -1);
    // A is already at position 0, so storing 0 for B moves it to the front and the order becomes
    // B, A. C then arrives at position 2, the one it asks for.
    const int b = s->add_node(0, 0, type, s->add_name("B"), -1, 0);
    Dictionary meta;
    Array pinned;
    (void)pinned.push_back("name");
    // The pinned list serves editing only, so an instance made without an edit state must not
    // carry this entry.
    meta["_edit_pinned_properties_"] = pinned;
    add_property(s.ptr(), b, "__meta__", meta);
    s->add_node(0, 0, type, s->add_name("C"), -1, 2); // already last: stays
    Node *root = s->instance(SceneState::GEN_EDIT_STATE_DISABLED);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(String(root->get_child(0)->get_name()), "B");
    EXPECT_EQ(String(root->get_child(2)->get_name()), "C");
    EXPECT_FALSE(root->get_child(0)->has_meta("_edit_pinned_properties_"));
    memdelete(root);
}

TEST_F(PackedSceneTest, LocalToSceneResourcesAreCopiedOncePerInstance) {
    Ref<Resource> shared;
    shared.instance();
    shared->set_local_to_scene(true);
    Ref<SceneState> s;
    s.instance();
    add(s.ptr(), -1, -1, "ResourceHolder", "Root", -1, -1);
    const int value = s->add_value(Variant(shared.ptr()));
    // Both properties refer to the same value, so a copy made for each property would show as two
    // different resources.
    s->add_node_property(0, s->add_name("first"), value);
    s->add_node_property(0, s->add_name("second"), value);

    // Two instances of one state: the copy has to be shared inside an instance but not between
    // instances, and the stored resource must stay out of both.
    ResourceHolder *one = Object::cast_to<ResourceHolder>(s->instance(SceneState::GEN_EDIT_STATE_DISABLED));
    ResourceHolder *two = Object::cast_to<ResourceHolder>(s->instance(SceneState::GEN_EDIT_STATE_DISABLED));
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->get_first(), shared);
    EXPECT_EQ(one->get_first(), one->get_second());
    EXPECT_NE(one->get_first(), two->get_first());
    // The copy knows the root of the instance it was made for.
    EXPECT_EQ(one->get_first()->get_local_scene(), one);
    memdelete(one);
    memdelete(two);
}

// Packing walks the nodes owned by the root and keeps what differs from a fresh object of the
// class, the persistent groups and the persistent connections. The setup gives each kind one entry
// that stays and one that goes.
TEST_F(PackedSceneTest, PackingKeepsWhatTheOwnerContributes) {
    Node *root = memnew(Node);
    root->set_name("Root");
    Timer *clock = memnew(Timer);
    clock->set_name("Clock");
    root->add_child(clock);
    clock->set_owner(root);
    clock->set_wait_time(1.0 + 0.000001); // within the tolerance of the default: not stored
    clock->set_one_shot(true);
    clock->add_to_group("clocks", true);
    clock->add_to_group("passing", false);
    Node *stranger = memnew(Node); // no owner: left out with its children
    stranger->set_name("Stranger");
    root->add_child(stranger);
    Node *inside = memnew(Node);
    stranger->add_child(inside);

    ASSERT_EQ(clock->connect("timeout", root, "queue_free", Vector<Variant>(), Object::CONNECT_PERSIST), OK);
    ASSERT_EQ(clock->connect("timeout", root, "set_name", varray("x"), 0), OK); // not persistent
    // The target is not stored as a node, yet the connection is persistent and starts at a stored
    // node, so it is kept with a path as its target.
    ASSERT_EQ(clock->connect("tree_entered", stranger, "queue_free", Vector<Variant>(), Object::CONNECT_PERSIST), OK);

    Ref<PackedScene> scene;
    scene.instance();
    ASSERT_EQ(scene->pack(root), OK);
    Ref<SceneState> st = scene->get_state();
    ASSERT_EQ(st->get_node_count(), 2);
    EXPECT_EQ(String(st->get_node_name(0)), "Root");
    EXPECT_EQ(st->get_node_index(0), -1);
    EXPECT_EQ(String(st->get_node_type(1)), "Timer");
    // No position is stored, because the parent belongs to the same scene and the record order
    // already gives it.
    EXPECT_EQ(st->get_node_index(1), -1);
    EXPECT_EQ(String(st->get_node_owner_path(1)), ".");
    // Only one_shot is left: wait_time is 0.000001 away from its default of 1.0, which counts as
    // equal.
    ASSERT_EQ(st->get_node_property_count(1), 1);
    EXPECT_EQ(String(st->get_node_property_name(1, 0)), "one_shot");
    ASSERT_EQ(st->get_node_groups(1).size(), 1);
    EXPECT_EQ(String(st->get_node_groups(1)[0]), "clocks");

    // Of the three connections the one without the persist flag is gone, so the entry to Stranger
    // moves up to index 1.
    ASSERT_EQ(st->get_connection_count(), 2);
    EXPECT_EQ(String(st->get_connection_signal(0)), "timeout");
    EXPECT_EQ(String(st->get_connection_method(0)), "queue_free");
    EXPECT_EQ(String(st->get_connection_target(1)), "Stranger");

    ReportCounter reports;
    // The valid indices are 0 and 1. An index past the end gives -1 and one report instead of a
    // read outside the list.
    EXPECT_EQ(st->get_connection_flags(2), -1);
    EXPECT_EQ(reports.count(), 1);

    // The packed scene instances the same tree.
    Node *copy = scene->instance();
    ASSERT_NE(copy, nullptr);
    Timer *copied = Object::cast_to<Timer>(copy->get_node_or_null(NodePath("Clock")));
    ASSERT_NE(copied, nullptr);
    EXPECT_TRUE(copied->is_one_shot());
    EXPECT_TRUE(copied->is_in_group("clocks"));
    EXPECT_FALSE(copied->is_in_group("passing"));
    EXPECT_EQ(copy->get_node_or_null(NodePath("Stranger")), nullptr); // its path no longer resolves
    memdelete(copy);
    memdelete(root);
}

TEST_F(PackedSceneTest, ASceneThatInstancesItselfStopsWithAnError) {
    Ref<PackedScene> scene;
    scene.instance();
    Ref<SceneState> s = scene->get_state();
    add(s.ptr(), -1, -1, "Node", "Root");
    // The state now holds a reference to the scene that owns it. Such a cycle never frees itself,
    // which is why the state is cleared at the end.
    const int self = s->add_value(Variant(scene.ptr()));
    add(s.ptr(), 0, 0, "Node", "Again", self);

    ReportCounter reports;
    // This switch is global, so it is turned back on right after the call and before any check.
    // Reports must still reach the counter while printing is off.
    _print_error_enabled = false; // one report per level
    Node *root = scene->instance();
    _print_error_enabled = true;
    // The failure at the deepest level has to travel up through the nested calls, so the outermost
    // call returns null too.
    EXPECT_EQ(root, nullptr);
    EXPECT_GT(reports.count(), 0);
    s->clear(); // the state held its own scene
}

// The stored order must not depend on the order in which connections were made, so packing the
// same tree gives the same records.
TEST_F(PackedSceneTest, ConnectionsArePackedByTargetThenMethod) {
    Node *root = memnew(Node);
    root->set_name("Root");
    Timer *clock = memnew(Timer);
    clock->set_name("Clock");
    root->add_child(clock);
    clock->set_owner(root);
    Node *late = memnew(Node); // made after Clock: a larger object id
    late->set_name("Late");
    root->add_child(late);
    late->set_owner(root);

    // Made in the opposite order of the one stored.
    const uint32_t persist = Object::CONNECT_PERSIST;
    ASSERT_EQ(clock->connect("timeout", late, "set_name", varray("x"), persist), OK);
    ASSERT_EQ(clock->connect("timeout", root, "set_name", varray("y"), persist), OK);
    ASSERT_EQ(clock->connect("timeout", root, "queue_free", Vector<Variant>(), persist), OK);

    Ref<PackedScene> scene;
    scene.instance();
    ASSERT_EQ(scene->pack(root), OK);
    // The state keeps names and paths, not pointers to nodes, so it can be read after the tree is
    // gone.
    memdelete(root);
    Ref<SceneState> st = scene->get_state();
    ASSERT_EQ(st->get_connection_count(), 3);
    // Root was created first and has the smaller object id, so both of its entries come before
    // Late. Within the same target queue_free sorts before set_name.
    const char *expected[][2] = {{".", "queue_free"}, {".", "set_name"}, {"./Late", "set_name"}};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(text(st->get_connection_target(i)), expected[i][0]) << i;
        EXPECT_EQ(text(st->get_connection_method(i)), expected[i][1]) << i;
    }
}

TEST_F(PackedSceneTest, HasConnectionMatchesPathsWhateverTheirDotNames) {
    Node *root = memnew(Node);
    root->set_name("Root");
    Timer *child = memnew(Timer);
    child->set_name("Child");
    root->add_child(child);
    child->set_owner(root);
    ASSERT_EQ(child->connect("timeout", root, "queue_free", Vector<Variant>(), Object::CONNECT_PERSIST), OK);
    Ref<SceneState> st;
    st.instance();
    ASSERT_EQ(st->pack(root), OK);
    memdelete(root);

    // The record's end reads "./Child"; a node's path to it reads "Child".
    EXPECT_EQ(String(st->get_connection_source(0)), "./Child");
    // Both spellings of the source must match the same record, so the comparison cannot be a plain
    // one of path texts.
    EXPECT_TRUE(st->has_connection(NodePath("Child"), "timeout", NodePath("."), "queue_free"));
    EXPECT_TRUE(st->has_connection(NodePath("./Child"), "timeout", NodePath("."), "queue_free"));
    // Signal, method and source fit here and only the target is wrong; in the next check only the
    // signal is. A match therefore needs the ends and the signal together.
    EXPECT_FALSE(st->has_connection(NodePath("Child"), "timeout", NodePath("Child"), "queue_free"));
    EXPECT_FALSE(st->has_connection(NodePath("Child"), "tree_entered", NodePath("."), "queue_free"));
}

TEST_F(PackedSceneTest, EditStatesKeepTheirResourcesCopyTheirArraysAndTrimPinnedLists) {
    Ref<Resource> shared;
    shared.instance();
    shared->set_local_to_scene(true);
    Ref<SceneState> s;
    s.instance();
    add(s.ptr(), -1, -1, "ResourceHolder", "Root", -1, -1);
    s->add_node_property(0, s->add_name("first"), s->add_value(Variant(shared.ptr())));
    Array list;
    (void)list.push_back(1);
    Dictionary meta;
    Array pinned;
    (void)pinned.push_back("first");
    (void)pinned.push_back("no_such_property");
    // An Array shares its contents when copied, so the local list and the stored one are the same.
    // This lets the test watch the state from outside.
    meta["list"] = list;
    meta["_edit_pinned_properties_"] = pinned;
    add_property(s.ptr(), 0, "__meta__", meta);

    struct Case {
        SceneState::GenEditState state;
        bool resource_itself; // the stored resource serves the scene, not a copy
        bool list_shared;     // arrays and dictionaries shared with the state
        int pinned_left;      // -1: the pinned entry is gone
    };
    // The editing case comes last and still needs the stored pinned list. Dropping that entry in
    // the first two cases must therefore happen on a copy of the metadata, even where the inner
    // array stays shared.
    const Case cases[] = {
        {SceneState::GEN_EDIT_STATE_DISABLED, false, true, -1},
        {SceneState::GEN_EDIT_STATE_INSTANCE, false, false, -1},
        {SceneState::GEN_EDIT_STATE_MAIN, true, true, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.state));
        ResourceHolder *root = Object::cast_to<ResourceHolder>(s->instance(c.state));
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->get_first() == shared, c.resource_itself);
        // This holds in all three cases. In the editing case it is the stored resource itself that
        // gets the root as its local scene.
        EXPECT_EQ(root->get_first()->get_local_scene(), root);
        Array got = root->get_meta("list");
        (void)got.push_back(2); // shows through to the state only when shared
        // After the push a shared list has two elements and a copied one leaves the original at
        // one.
        EXPECT_EQ(list.size() == 2, c.list_shared);
        // Brings the list back to one element, so that the next case starts from the same state.
        ASSERT_EQ(list.resize(1), OK);
        if (c.pinned_left < 0) {
            EXPECT_FALSE(root->has_meta("_edit_pinned_properties_"));
        } else {
            EXPECT_EQ(Array(root->get_meta("_edit_pinned_properties_")).size(), c.pinned_left);
        }
        memdelete(root);
    }
}

// A parent path has to be resolved against the tree being built, because some parents, such as
// Inner, have no record in this state.
TEST_F(PackedSceneTest, ParentPathsReachNodesOfThisSceneAndOfItsSubScenes) {
    Ref<PackedScene> sub;
    sub.instance();
    {
        Ref<SceneState> ss = sub->get_state();
        add(ss.ptr(), -1, -1, "Node", "Sub");
        add(ss.ptr(), 0, 0, "Node", "Inner");
    }
    // Every parent named by its path from the root, as text scenes do.
    Ref<SceneState> s;
    s.instance();
    add(s.ptr(), -1, -1, "Node", "Root");
    const int sub_value = s->add_value(Variant(sub.ptr()));
    // Part is an instance of the sub-scene, so its child Inner exists as soon as this record is
    // built, before any record that names it as parent.
    add(s.ptr(), s->add_node_path(NodePath(".")), 0, "Node", "Part", sub_value);
    add(s.ptr(), s->add_node_path(NodePath(".")), 0, "Node", "A");
    add(s.ptr(), s->add_node_path(NodePath("./A")), 0, "Node", "B");
    struct Case {
        const char *parent;
        const char *name;
        const char *expected_path;
    };
    const Case cases[] = {
        {"./A/B", "C", "A/B/C"},               // placed by this scene
        {"./Part/Inner", "D", "Part/Inner/D"}, // made by the sub-scene
        {"./A/../Part", "E", "Part/E"},        // through ".."
        {"./Missing", "F", nullptr},           // nowhere: left out
    };
    for (const Case &c : cases) {
        add(s.ptr(), s->add_node_path(NodePath(c.parent)), 0, "Node", c.name);
    }
    Node *root = s->instance(SceneState::GEN_EDIT_STATE_DISABLED);
    // A parent that cannot be found costs only the node that names it; the rest of the scene is
    // still built.
    ASSERT_NE(root, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.expected_path) {
            Node *n = root->get_node_or_null(NodePath(c.expected_path));
            ASSERT_NE(n, nullptr);
            EXPECT_EQ(String(n->get_name()), c.name);
        }
    }
    // The last argument turns off the owner filter, so F would be found even if it had been
    // attached without an owner.
    EXPECT_EQ(root->find_node("F", true, false), nullptr);
    memdelete(root);
}

// This comparison decides whether packing stores a property. At 1000 a gap of 0.005 still counts
// as equal and 0.02 does not, so rounding noise does not fill scenes with values.
TEST_F(PackedSceneTest, ValuesDifferWithinTolerance) {
    EXPECT_FALSE(SceneState::values_differ(1000.0, 1000.005));
    EXPECT_TRUE(SceneState::values_differ(1000.0, 1000.02));
    EXPECT_FALSE(SceneState::values_differ(0.0, 0.000005));
    // NaN is not equal even to itself, so it always counts as different and gets stored.
    EXPECT_TRUE(SceneState::values_differ(Math_NAN, Math_NAN));
    // A null object and an empty value count as equal, so an unset object property is not stored
    // against an empty default.
    EXPECT_FALSE(SceneState::values_differ(Variant((Object *)nullptr), Variant()));
    Array a, b;
    (void)a.push_back(1);
    (void)b.push_back(1);
    // Two separate arrays with the same contents are equal, so the comparison looks at elements
    // and not at identity.
    EXPECT_FALSE(SceneState::values_differ(a, b));
}

// Scenes instanced for editing remember the states they came from, so packing them again stores
// only what this scene changes.
class EditStatePackingTest : public PackedSceneTest {
protected:
    // Sub (Timer, wait_time 2) > Inner (Timer, wait_time 3, group "ticks"); Sub's timeout stops
    // Inner. Registered at p_path so that packing can load it back.
    static Ref<PackedScene> sub_scene(const String &p_path) {
        Timer *sub = memnew(Timer);
        sub->set_name("Sub");
        sub->set_wait_time(2.0);
        Timer *inner = memnew(Timer);
        inner->set_name("Inner");
        inner->set_wait_time(3.0);
        inner->add_to_group("ticks", true);
        sub->add_child(inner);
        inner->set_owner(sub);
        // EXPECT is used instead of ASSERT because the fatal form returns without a value and so
        // cannot stand in a function that returns something.
        EXPECT_EQ(sub->connect("timeout", inner, "stop", Vector<Variant>(), Object::CONNECT_PERSIST), OK);
        Ref<PackedScene> scene;
        scene.instance();
        EXPECT_EQ(scene->pack(sub), OK);
        scene->set_path(p_path);
        memdelete(sub);
        return scene;
    }

    // Counts live connections whatever their flags, which shows a connection that was made twice
    // or not at all.
    static int count_connections(Object *p_from, const char *p_signal) {
        List<Object::ConnectionRecord> all;
        p_from->get_all_signal_connections(&all);
        int count = 0;
        for (const List<Object::ConnectionRecord>::Element *E = all.front(); E; E = E->next()) {
            count += E->get().signal == StringName(p_signal);
        }
        return count;
    }
};

TEST_F(EditStatePackingTest, AnInstancedSceneStoresOnlyItsChanges) {
    Ref<PackedScene> sub = sub_scene("res://edit_state_sub.scn");

    // Main (Node) > Sub (instance of sub); Sub's timeout frees Main: that connection is Main's own.
    Node *game_main = memnew(Node);
    game_main->set_name("Main");
    Node *game_sub = sub->instance();
    ASSERT_NE(game_sub, nullptr);
    game_main->add_child(game_sub);
    game_sub->set_owner(game_main);
    ASSERT_EQ(game_sub->connect("timeout", game_main, "queue_free", Vector<Variant>(), Object::CONNECT_PERSIST), OK);
    Ref<PackedScene> main_scene;
    main_scene.instance();
    ASSERT_EQ(main_scene->pack(game_main), OK);
    {
        // A game instance knows nothing of where its nodes came from: the sub-scene's root is
        // stored whole and its own connection a second time.
        Ref<SceneState> st = main_scene->get_state();
        ASSERT_EQ(st->get_node_count(), 2);
        EXPECT_EQ(String(st->get_node_type(1)), "Timer");
        // Sub's wait_time of 2 differs from the Timer default, so it is stored. Inner has no
        // record, as its owner is Sub and not Main.
        EXPECT_EQ(st->get_node_property_count(1), 1); // wait_time
        EXPECT_EQ(st->get_connection_count(), 2);
    }
    memdelete(game_main);

    // The same scene instanced for editing, one property changed. Its stored copy of the
    // sub-scene's connection is refused, as the sub-scene made it already.
    ReportCounter reports;
    Node *edited = main_scene->get_state()->instance(SceneState::GEN_EDIT_STATE_MAIN);
    ASSERT_NE(edited, nullptr);
    // One report, from the duplicate of the timeout connection to Inner. The other stored
    // connection, to Main, is new and is made without complaint.
    EXPECT_EQ(reports.count(), 1);
    Timer *edited_sub = Object::cast_to<Timer>(edited->get_node_or_null(NodePath("Sub")));
    ASSERT_NE(edited_sub, nullptr);
    // This link to the sub-scene's state is what the next pack compares against. The edited root
    // has none, since it is the scene being edited and not an instance inside another.
    EXPECT_EQ(edited_sub->get_scene_instance_state(), sub->get_state());
    EXPECT_EQ(edited_sub->get_filename(), "res://edit_state_sub.scn");
    EXPECT_TRUE(edited->get_scene_instance_state().is_null());
    edited_sub->set_one_shot(true);

    Ref<PackedScene> again;
    again.instance();
    ASSERT_EQ(again->pack(edited), OK);
    Ref<SceneState> st = again->get_state();
    ASSERT_EQ(st->get_node_count(), 2);
    EXPECT_EQ(String(st->get_node_type(0)), "Node");
    EXPECT_EQ(st->get_node_type(1), StringName()); // made by the sub-scene, not by this one
    EXPECT_EQ(st->get_node_instance(1), sub);
    // wait_time is 2 in the node and in the sub-scene's state, so just the new one_shot is stored.
    // In the game instance above the comparison was with the class default.
    ASSERT_EQ(st->get_node_property_count(1), 1);
    EXPECT_EQ(String(st->get_node_property_name(1, 0)), "one_shot");
    ASSERT_EQ(st->get_connection_count(), 1);
    EXPECT_EQ(String(st->get_connection_target(0)), ".");
    EXPECT_EQ(String(st->get_connection_method(0)), "queue_free");

    // Opening the sub-scene for editing stores the changes of its inner nodes, groups excepted.
    Timer *edited_inner = Object::cast_to<Timer>(edited_sub->get_node_or_null(NodePath("Inner")));
    ASSERT_NE(edited_inner, nullptr);
    // Without this mark the nodes inside Sub count as the sub-scene's own business, and the change
    // to Inner would not be stored.
    edited_sub->set_editable_instance(true);
    edited_inner->set_wait_time(7.0);
    // Packing refills the state that st already refers to, so the checks below read the new result
    // through the old reference.
    ASSERT_EQ(again->pack(edited), OK);
    ASSERT_EQ(st->get_node_count(), 3);
    ASSERT_EQ(st->get_editable_instances().size(), 1);
    EXPECT_EQ(String(st->get_editable_instances()[0]), "Sub");
    EXPECT_EQ(String(st->get_node_path(2)), "./Sub/Inner");
    EXPECT_EQ(st->get_node_type(2), StringName());
    // Inner's wait_time of 7 differs from the 3 in the sub-scene's state and is stored.
    ASSERT_EQ(st->get_node_property_count(2), 1);
    EXPECT_EQ(String(st->get_node_property_name(2, 0)), "wait_time");
    EXPECT_EQ(st->get_node_groups(2).size(), 0);
    EXPECT_EQ(st->get_connection_count(), 1);
    memdelete(edited);

    // The game instance of the result has both changes and each connection once.
    Node *game = again->instance();
    ASSERT_NE(game, nullptr);
    Timer *s = Object::cast_to<Timer>(game->get_node_or_null(NodePath("Sub")));
    Timer *inner = Object::cast_to<Timer>(game->get_node_or_null(NodePath("Sub/Inner")));
    ASSERT_TRUE(s && inner);
    EXPECT_TRUE(s->is_one_shot());
    EXPECT_EQ(s->get_wait_time(), 2.0f);
    EXPECT_EQ(inner->get_wait_time(), 7.0f);
    EXPECT_TRUE(inner->is_in_group("ticks"));
    // One connection comes from the sub-scene, to Inner, and one from Main's record. Three would
    // mean that a connection of the sub-scene had been stored again.
    EXPECT_EQ(count_connections(s, "timeout"), 2);
    memdelete(game);
}

TEST_F(EditStatePackingTest, AnInheritedSceneStoresItsBaseAndOnlyTheDifferences) {
    Ref<PackedScene> base = sub_scene("res://edit_state_base.scn");

    // Derived inherits the scene and changes nothing yet but its root's name.
    Ref<PackedScene> derived;
    derived.instance();
    Ref<SceneState> ds = derived->get_state();
    // The base is given as an index into the values, so the scene has to be added as a value
    // first.
    ds->set_base_scene(ds->add_value(Variant(base.ptr())));
    ds->add_node(-1, -1, SceneState::TYPE_INSTANCED, ds->add_name("Derived"), -1, -1);

    Node *edited = ds->instance(SceneState::GEN_EDIT_STATE_MAIN_INHERITED);
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->get_scene_inherited_state(), base->get_state());
    EXPECT_TRUE(edited->get_scene_instance_state().is_null());
    Timer *inner = Object::cast_to<Timer>(edited->get_node_or_null(NodePath("Inner")));
    ASSERT_NE(inner, nullptr);

    bool added_by_owner = false;
    // The stack lists the states that already describe a node, with its index in each. Inner is
    // record 1 of the base, after its root, and nothing else describes it.
    Vector<StateNodeIndex> stack = collect_node_scene_states(inner, edited, &added_by_owner);
    ASSERT_EQ(stack.size(), 1);
    EXPECT_EQ(stack[0].state, base->get_state());
    EXPECT_EQ(stack[0].node, 1);
    EXPECT_FALSE(added_by_owner);
    // A null node gives an empty stack and sets the flag to true, the same answer as for a node
    // that no other scene knows.
    EXPECT_TRUE(collect_node_scene_states(nullptr, edited, &added_by_owner).empty());
    EXPECT_TRUE(added_by_owner);

    inner->set_wait_time(4.0);
    Node *extra = memnew(Node);
    extra->set_name("Extra");
    edited->add_child(extra);
    extra->set_owner(edited);

    Ref<PackedScene> packed;
    packed.instance();
    ASSERT_EQ(packed->pack(edited), OK);
    memdelete(edited);
    Ref<SceneState> st = packed->get_state();
    EXPECT_EQ(st->get_node_instance(0), base); // the base scene, as value 0
    EXPECT_EQ(st->get_bundled_scene()["base_scene"], Variant(0));
    ASSERT_EQ(st->get_node_count(), 3);
    EXPECT_EQ(st->get_node_type(0), StringName());
    EXPECT_EQ(st->get_node_property_count(0), 0); // wait_time 2 comes from the base
    EXPECT_EQ(st->get_node_groups(0).size(), 0);
    EXPECT_EQ(String(st->get_node_name(1)), "Inner");
    EXPECT_EQ(st->get_node_type(1), StringName());
    // Here the position is stored although the Clock node of an earlier test had none: the parent
    // comes from the base scene, so record order alone does not place the child. Inner is at 0 and
    // Extra follows at 1.
    EXPECT_EQ(st->get_node_index(1), 0);
    ASSERT_EQ(st->get_node_property_count(1), 1);
    EXPECT_EQ(st->get_node_property_value(1, 0), Variant(4.0));
    EXPECT_EQ(st->get_node_groups(1).size(), 0);
    EXPECT_EQ(String(st->get_node_type(2)), "Node");
    EXPECT_EQ(st->get_node_index(2), 1);
    EXPECT_EQ(st->get_connection_count(), 0); // the base's own

    Node *game = packed->instance();
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(String(game->get_name()), "Derived");
    Timer *game_inner = Object::cast_to<Timer>(game->get_node_or_null(NodePath("Inner")));
    ASSERT_NE(game_inner, nullptr);
    EXPECT_EQ(game_inner->get_wait_time(), 4.0f);
    // The group was not stored in the inheriting scene, so finding it here shows that the base is
    // instanced first and the differences are applied on top.
    EXPECT_TRUE(game_inner->is_in_group("ticks"));
    EXPECT_NE(game->get_node_or_null(NodePath("Extra")), nullptr);
    // A count of 1 shows that the base's connection was made by the base alone.
    EXPECT_EQ(count_connections(game, "timeout"), 1);
    memdelete(game);
}

} // namespace

// A player's animations are dynamic "anims/<name>" properties that a fresh player lacks: packing
// stores them without asking the fresh player for them (which would report one error for each).
TEST_F(PackedSceneTest, DynamicPropertiesAFreshObjectLacksAreStoredWithoutReports) {
    Node *root = memnew(Node);
    root->set_name("Root");
    AnimationPlayer *player = memnew(AnimationPlayer);
    player->set_name("Player");
    root->add_child(player);
    player->set_owner(root);
    Ref<Animation> walk;
    walk.instance();
    ASSERT_EQ(player->add_animation("walk", walk), OK);

    Ref<PackedScene> scene;
    scene.instance();
    // Created after the setup, so that the count of zero below speaks about packing alone.
    ReportCounter reports;
    ASSERT_EQ(scene->pack(root), OK);
    EXPECT_EQ(reports.count(), 0);
    Ref<SceneState> st = scene->get_state();
    ASSERT_EQ(st->get_node_count(), 2);
    bool stored = false;
    for (int i = 0; i < st->get_node_property_count(1); i++) {
        // Searches by name, since the player may store other properties as well and their order is
        // not part of the test.
        stored = stored || String(st->get_node_property_name(1, i)) == "anims/walk";
    }
    EXPECT_TRUE(stored);
    memdelete(root);
}
