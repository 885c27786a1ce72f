/*
 * Mirrors gravity, damping and priority settings to the 2D physics server and turns the server's
 * contact callbacks into enter and exit signals. set_monitoring registers _body_inout and
 * _area_inout; both lead to _inout, which keeps one entry per overlapping object in body_map or
 * area_map, holding its touching shape pairs. A tracked node entering or leaving the scene tree is
 * reported through _enter_tree and _exit_tree, with its contacts kept. _clear_monitoring drops the
 * entries when monitoring stops or the area leaves the tree. While _inout or _emit_tree_change
 * emits, the locked counter makes changes to monitoring fail.
 */
#include "scene/2d/area_2d.h"

#include "core/math/truncate.h"
#include "scene/main/scene_string_names.h"
#include "servers/audio_server.h"
#include "servers/physics_2d_server.h"

namespace {

// Null when no physics server exists, so callers test the result before use. It is asked for anew
// on each call and not cached.
Physics2DServer *ps() {
    return Physics2DServer::get_singleton();
}

// A free function because the constructor needs the RID for its base class, before any Area2D
// member is initialised. Without a server the result is an empty RID.
RID area_rid_or_null() {
    return ps() ? ps()->area_create() : RID();
}

// Lets one code path serve bodies and areas: the p_areas flag picks a table here together with the
// matching map.
struct MapNames {
    // This and exit_tree name methods, connected by string to the tracked node's tree_entered and
    // tree_exiting, so they must match the names bound in _bind_methods.
    const char *enter_tree;
    const char *exit_tree;
    // From here on the fields name signals of this class and must match the names given to
    // add_signal.
    const char *entered;
    const char *exited;
    const char *shape_entered;
    const char *shape_exited;
};

// The strings are assigned by position, in the order of the MapNames fields. Swapping two of them
// still compiles but connects or emits the wrong name.
const MapNames BODY_NAMES = {"_body_enter_tree", "_body_exit_tree",     "body_entered",
                             "body_exited",      "body_shape_entered", "body_shape_exited"};
const MapNames AREA_NAMES = {"_area_enter_tree", "_area_exit_tree",     "area_entered",
                             "area_exited",      "area_shape_entered", "area_shape_exited"};

} // namespace

// Sends the initial gravity and its vector so that the server starts with the same values as the
// members.
Area2D::Area2D() : CollisionObject2D(area_rid_or_null(), true) {
    if (ps()) {
        ps()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY, gravity);
        ps()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, gravity_vec);
    }
    // set_monitoring returns at once when the value is unchanged, so this registers the callbacks
    // only if the member starts out false.
    set_monitoring(true);
    set_monitorable(true);
}

Area2D::~Area2D() {}

// -- Overrides --------------------------------------------------------------------------------------

void Area2D::set_space_override_mode(SpaceOverride p_mode) {
    // As in the setters below, the member is written first and the server is told only if there is
    // one; without it the value lives in the member alone.
    space_override = p_mode;
    if (ps()) {
        // The cast carries the number over unchanged, so SpaceOverride and the server's enum must
        // keep equal values for equal modes.
        ps()->area_set_space_override_mode(get_rid(), Physics2DServer::AreaSpaceOverrideMode(p_mode));
    }
}

void Area2D::set_gravity_is_point(bool p_enabled) {
    gravity_is_point = p_enabled;
    if (ps()) {
        ps()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_IS_POINT, p_enabled);
    }
}

void Area2D::set_gravity_distance_scale(float p_scale) {
    gravity_distance_scale = p_scale;
    if (ps()) {
        ps()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE, p_scale);
    }
}

void Area2D::set_gravity_vector(const Vector2 &p_vec) {
    gravity_vec = p_vec;
    if (ps()) {
        ps()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, p_vec);
    }
}

void Area2D::set_gravity(float p_gravity) {
    gravity = p_gravity;
    if (ps()) {
        ps()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_GRAVITY, p_gravity);
    }
}

void Area2D::set_linear_damp(float p_linear_damp) {
    linear_damp = p_linear_damp;
    if (ps()) {
        ps()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
    }
}

void Area2D::set_angular_damp(float p_angular_damp) {
    angular_damp = p_angular_damp;
    if (ps()) {
        ps()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
    }
}

void Area2D::set_priority(float p_priority) {
    // NaN and infinity have no integer value, so they are refused before the conversion and leave
    // both the member and the server as they were.
    ERR_FAIL_COND(!Math::is_finite(p_priority));
    priority = truncate_to<int>(p_priority);
    if (ps()) {
        ps()->area_set_param(get_rid(), Physics2DServer::AREA_PARAM_PRIORITY, p_priority);
    }
}

// Returns the stored name only while a bus of that name exists, and "Master" otherwise or when
// there is no audio server. audio_bus itself is not changed, so a bus that is added later under
// the stored name is found again.
StringName Area2D::get_audio_bus_name() const {
    AudioServer *audio = AudioServer::get_singleton();
    if (audio) {
        for (int i = 0; i < audio->get_bus_count(); i++) {
            if (audio->get_bus_name(i) == String(audio_bus)) {
                return audio_bus;
            }
        }
    }
    return "Master";
}

// Fills in the enum choices of the bus property when it is queried, so that the list follows the
// buses that exist at that moment.
void Area2D::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "audio_bus_name") {
        return;
    }
    const AudioServer *audio = AudioServer::get_singleton();
    r_property.hint_string = audio ? audio->get_bus_name_list() : String();
}

// -- Monitoring -------------------------------------------------------------------------------------

void Area2D::_body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_area_shape) {
    // For bodies the last argument is this area's own shape, and it is passed on as p_local_shape.
    _inout(false, p_status, p_body, p_instance, p_body_shape, p_area_shape);
}

// Here p_area_shape belongs to the other area and p_self_shape to this one, whereas in _body_inout
// p_area_shape is this area's own shape.
void Area2D::_area_inout(int p_status, const RID &p_area, ObjectID p_instance, int p_area_shape, int p_self_shape) {
    _inout(true, p_status, p_area, p_instance, p_area_shape, p_self_shape);
}

// The server reports single shape pairs, and rc counts them per object. Take a body with shapes 0
// and 1 touching area shape 0: the first add creates the entry, emits entered and shape_entered
// and sets rc to 1; the second emits only shape_entered and sets rc to 2. The first removal emits
// shape_exited and leaves rc at 1; the second brings it to 0, erases the entry and emits exited,
// then shape_exited.
void Area2D::_inout(bool p_areas, int p_status, const RID &p_rid, ObjectID p_instance, int p_other_shape,
                    int p_local_shape) {
    const MapNames &names = p_areas ? AREA_NAMES : BODY_NAMES;
    Map<ObjectID, OverlapState> &map = p_areas ? area_map : body_map;
    const bool added = p_status == Physics2DServer::AREA_BODY_ADDED;
    // Null when the object is already gone. The contact is still counted then, but it has no tree
    // connections and no stored pairs, and only the shape signals are emitted for it.
    Object *obj = ObjectDB::get_instance(p_instance);
    Node *node = Object::cast_to<Node>(obj);

    Map<ObjectID, OverlapState>::Element *E = map.find(p_instance);
    if (!added && !E) {
        return; // a removal for an object not tracked (left with the area's exit from the tree)
    }
    // Kept in a local because a handler may free this area; afterwards the id can still be looked
    // up while the members can't be read.
    const ObjectID self_id = get_instance_id();
    // A counter rather than a flag, since a handler can cause another emission inside this one.
    // The outer emission must stay locked when the inner one ends.
    locked++;

    ShapePair pair;
    pair.body_shape = p_other_shape;
    pair.area_shape = p_local_shape;

    if (added) {
        if (!E) {
            // Inserted before the signal goes out, so a body_entered handler that calls
            // overlaps_body already gets true.
            E = map.insert(p_instance, OverlapState());
            E->get().rid = p_rid;
            if (node) {
                // A node outside the tree is tracked silently; _enter_tree reports it, with the
                // pairs gathered so far, once it enters.
                E->get().in_tree = node->is_inside_tree();
                Vector<Variant> binds;
                // The id is bound instead of the node, so the tree handlers can look the object up
                // and find the right map entry.
                binds.push_back((int64_t)p_instance);
                (void)node->connect(SceneStringNames::get_singleton()->tree_entered, this, names.enter_tree, binds);
                (void)node->connect(SceneStringNames::get_singleton()->tree_exiting, this, names.exit_tree, binds);
                if (E->get().in_tree) {
                    (void)emit_signal(names.entered, node);
                }
            }
        }
        // The entry may have gone with a handler's doing: look it up again.
        E = ObjectDB::get_instance(self_id) ? map.find(p_instance) : nullptr;
        if (E) {
            // Counted after the entered signal, so while that first handler runs rc is still 0 and
            // the pair set is empty.
            E->get().rc++;
            if (node) {
                // The stored pairs are what _emit_tree_change and _clear_monitoring replay later,
                // when the server sends no callback of its own.
                E->get().shapes.insert(pair);
            }
            if (!node || E->get().in_tree) {
                (void)emit_signal(names.shape_entered, p_rid, node, p_other_shape, p_local_shape);
            }
        }
    } else {
        E->get().rc--;
        if (node) {
            E->get().shapes.erase(pair);
        }
        // Read before the entry may be erased, because both exit signals below depend on it.
        const bool in_tree = E->get().in_tree;
        if (E->get().rc == 0) {
            // Erased before the signals, so a handler that calls overlaps_body or overlaps_area
            // already gets false for this object.
            map.erase(E);
            if (node) {
                // Undoes the two connections made on the first contact. If they stayed, a later
                // tree change would reach _enter_tree or _exit_tree with no entry to find.
                node->disconnect(SceneStringNames::get_singleton()->tree_entered, this, names.enter_tree);
                node->disconnect(SceneStringNames::get_singleton()->tree_exiting, this, names.exit_tree);
                if (in_tree) {
                    (void)emit_signal(names.exited, obj);
                }
            }
        }
        // For a node that is outside the tree, _exit_tree has already reported the exits, so a
        // second shape_exited is held back.
        if ((!node || in_tree) && ObjectDB::get_instance(self_id)) {
            (void)emit_signal(names.shape_exited, p_rid, obj, p_other_shape, p_local_shape);
        }
    }
    // Skipped if a handler freed this area, since the decrement would then write to freed memory.
    if (ObjectDB::get_instance(self_id)) {
        locked--;
    }
}

// Runs when a tracked node enters the tree while its shapes still count as touching. rc and the
// pairs stay as they are; only in_tree changes, and with it the answer of overlaps_body and
// overlaps_area.
void Area2D::_enter_tree(bool p_areas, ObjectID p_id) {
    Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
    ERR_FAIL_COND(!node);
    Map<ObjectID, OverlapState>::Element *E = (p_areas ? area_map : body_map).find(p_id);
    ERR_FAIL_COND(!E);
    // A node already marked as inside has had its entered signals, so a repeated call is refused
    // instead of emitting them twice.
    ERR_FAIL_COND(E->get().in_tree);
    // Set before emitting, so handlers that query the overlap see the new state.
    E->get().in_tree = true;
    _emit_tree_change(p_areas, node, E->get(), true);
}

// The counterpart of _enter_tree. The entry is kept, so if the node returns while still in contact
// its overlaps can be reported again without a new server callback.
void Area2D::_exit_tree(bool p_areas, ObjectID p_id) {
    Node *node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
    ERR_FAIL_COND(!node);
    Map<ObjectID, OverlapState>::Element *E = (p_areas ? area_map : body_map).find(p_id);
    ERR_FAIL_COND(!E);
    ERR_FAIL_COND(!E->get().in_tree);
    E->get().in_tree = false;
    _emit_tree_change(p_areas, node, E->get(), false);
}

// Emits one signal for the whole object and then one per stored pair: an entry with two pairs
// gives one entered and two shape_entered.
void Area2D::_emit_tree_change(bool p_areas, Node *p_node, const OverlapState &p_state, bool p_entered) {
    const MapNames &names = p_areas ? AREA_NAMES : BODY_NAMES;
    // Locked, and over a copy of the pairs: a handler that switches monitoring off must not erase
    // the entry being walked.
    const RID rid = p_state.rid;
    // Filled before the first emission; p_state refers into the map and is not read after that.
    Vector<ShapePair> pairs;
    for (const Set<ShapePair>::Element *P = p_state.shapes.front(); P; P = P->next()) {
        pairs.push_back(P->get());
    }
    const ObjectID self_id = get_instance_id();
    locked++;
    (void)emit_signal(p_entered ? names.entered : names.exited, p_node);
    // The id test in the loop condition ends the replay as soon as a handler has freed this area.
    for (int i = 0; i < pairs.size() && ObjectDB::get_instance(self_id); i++) {
        (void)emit_signal(p_entered ? names.shape_entered : names.shape_exited, rid, p_node, pairs[i].body_shape,
                          pairs[i].area_shape);
    }
    if (ObjectDB::get_instance(self_id)) {
        locked--;
    }
}

// Forgets each tracked object, bodies first and then areas, and reports the exits of those still
// in the tree. When called during an in/out signal it fails and leaves both maps untouched.
void Area2D::_clear_monitoring() {
    ERR_FAIL_COND_MSG(locked, "This function can't be used during the in/out signal.");
    const ObjectID self_id = get_instance_id();
    for (int m = 0; m < 2; m++) {
        const bool areas = m == 1;
        const MapNames &names = areas ? AREA_NAMES : BODY_NAMES;
        Map<ObjectID, OverlapState> &map = areas ? area_map : body_map;
        // Emptied before any signal, with the walk going over a copy. Handlers therefore find no
        // overlaps of this kind, and whatever they add to or erase from the map can't disturb the
        // iteration.
        Map<ObjectID, OverlapState> bmcopy = map;
        map.clear();
        for (Map<ObjectID, OverlapState>::Element *E = bmcopy.front(); E; E = E->next()) {
            if (!ObjectDB::get_instance(self_id)) {
                return;
            }
            Object *obj = ObjectDB::get_instance(E->key());
            Node *node = Object::cast_to<Node>(obj);
            // A freed object has no connections left to remove and no node to name in a signal.
            if (!node) {
                continue;
            }
            node->disconnect(SceneStringNames::get_singleton()->tree_entered, this, names.enter_tree);
            node->disconnect(SceneStringNames::get_singleton()->tree_exiting, this, names.exit_tree);
            // Checked after the disconnects, which are due either way. A node outside the tree has
            // no entered signals left to balance, so emitting exits for it would report them twice
            // or without an entry.
            if (!E->get().in_tree) {
                continue;
            }
            // The shape signals come before the exited signal here, the reverse of the order in
            // _inout and _emit_tree_change.
            for (Set<ShapePair>::Element *P = E->get().shapes.front(); P; P = P->next()) {
                (void)emit_signal(names.shape_exited, E->get().rid, node, P->get().body_shape, P->get().area_shape);
            }
            (void)emit_signal(names.exited, obj);
        }
    }
}

// Leaving the tree empties the maps but keeps the monitoring flag and the registered callbacks.
// Removals the server reports afterwards find no entry, and _inout ignores them.
void Area2D::_notification(int p_what) {
    if (p_what == NOTIFICATION_EXIT_TREE) {
        _clear_monitoring();
    }
}

// The test for an unchanged value comes before the lock test, so a handler may repeat the current
// value without an error; only a real change is refused.
void Area2D::set_monitoring(bool p_enable) {
    if (p_enable == monitoring) {
        return;
    }
    ERR_FAIL_COND_MSG(locked, "Function blocked during in/out signal. Use set_deferred(\"monitoring\", true/false).");
    monitoring = p_enable;
    if (monitoring) {
        if (ps()) {
            // The server calls these methods by name, so the strings must match the bindings in
            // _bind_methods.
            ps()->area_set_monitor_callback(get_rid(), this, "_body_inout");
            ps()->area_set_area_monitor_callback(get_rid(), this, "_area_inout");
        }
        return;
    }
    if (ps()) {
        ps()->area_set_monitor_callback(get_rid(), nullptr, StringName());
        ps()->area_set_area_monitor_callback(get_rid(), nullptr, StringName());
    }
    // Runs last, with the flag already false: a handler of these exit signals that calls
    // get_overlapping_bodies gets the error and an empty array.
    _clear_monitoring();
}

// Unlike set_monitoring, this tests the lock first, so even a call that changes nothing fails
// inside a handler. Inside the tree it is also refused while the server is flushing its queries.
void Area2D::set_monitorable(bool p_enable) {
    ERR_FAIL_COND_MSG(locked || (is_inside_tree() && Physics2DServer::get_singleton()->is_flushing_queries()),
                      "Function blocked during in/out signal. Use set_deferred(\"monitorable\", true/false).");
    if (p_enable == monitorable) {
        return;
    }
    monitorable = p_enable;
    if (ps()) {
        ps()->area_set_monitorable(get_rid(), monitorable);
    }
}

// With monitoring off this reports an error and returns an empty array. Entries whose object no
// longer exists are left out.
Array Area2D::get_overlapping_bodies() const {
    ERR_FAIL_COND_V_MSG(!monitoring, Array(), "Can't find overlapping bodies when monitoring is off.");
    Array ret;
    for (const Map<ObjectID, OverlapState>::Element *E = body_map.front(); E; E = E->next()) {
        Object *obj = ObjectDB::get_instance(E->key());
        if (obj) {
            (void)ret.push_back(obj);
        }
    }
    return ret;
}

Array Area2D::get_overlapping_areas() const {
    ERR_FAIL_COND_V(!monitoring, Array());
    Array ret;
    for (const Map<ObjectID, OverlapState>::Element *E = area_map.front(); E; E = E->next()) {
        Object *obj = ObjectDB::get_instance(E->key());
        if (obj) {
            (void)ret.push_back(obj);
        }
    }
    return ret;
}

// True only while the entry is marked as in the tree, so an area that is tracked but outside the
// tree gives false. Unlike the list getters it doesn't test monitoring; with monitoring off it
// simply finds no entry.
bool Area2D::overlaps_area(Node *p_area) const {
    ERR_FAIL_NULL_V(p_area, false);
    const Map<ObjectID, OverlapState>::Element *E = area_map.find(p_area->get_instance_id());
    return E && E->get().in_tree;
}

bool Area2D::overlaps_body(Node *p_body) const {
    ERR_FAIL_NULL_V(p_body, false);
    const Map<ObjectID, OverlapState>::Element *E = body_map.find(p_body->get_instance_id());
    return E && E->get().in_tree;
}

// Besides the script interface, this binds the private methods that connect and the server
// callbacks reach by name; renaming one means changing its string in MapNames or set_monitoring as
// well.
void Area2D::_bind_methods() {
    ClassDB::bind_method("_body_enter_tree", &Area2D::_body_enter_tree);
    ClassDB::bind_method("_body_exit_tree", &Area2D::_body_exit_tree);
    ClassDB::bind_method("_area_enter_tree", &Area2D::_area_enter_tree);
    ClassDB::bind_method("_area_exit_tree", &Area2D::_area_exit_tree);
    ClassDB::bind_method("set_space_override_mode", &Area2D::set_space_override_mode);
    ClassDB::bind_method("get_space_override_mode", &Area2D::get_space_override_mode);
    ClassDB::bind_method("set_gravity_is_point", &Area2D::set_gravity_is_point);
    ClassDB::bind_method("is_gravity_a_point", &Area2D::is_gravity_a_point);
    ClassDB::bind_method("set_gravity_distance_scale", &Area2D::set_gravity_distance_scale);
    ClassDB::bind_method("get_gravity_distance_scale", &Area2D::get_gravity_distance_scale);
    ClassDB::bind_method("set_gravity_vector", &Area2D::set_gravity_vector);
    ClassDB::bind_method("get_gravity_vector", &Area2D::get_gravity_vector);
    ClassDB::bind_method("set_gravity", &Area2D::set_gravity);
    ClassDB::bind_method("get_gravity", &Area2D::get_gravity);
    ClassDB::bind_method("set_linear_damp", &Area2D::set_linear_damp);
    ClassDB::bind_method("get_linear_damp", &Area2D::get_linear_damp);
    ClassDB::bind_method("set_angular_damp", &Area2D::set_angular_damp);
    ClassDB::bind_method("get_angular_damp", &Area2D::get_angular_damp);
    ClassDB::bind_method("set_priority", &Area2D::set_priority);
    ClassDB::bind_method("get_priority", &Area2D::get_priority);
    ClassDB::bind_method("set_monitoring", &Area2D::set_monitoring);
    ClassDB::bind_method("is_monitoring", &Area2D::is_monitoring);
    ClassDB::bind_method("set_monitorable", &Area2D::set_monitorable);
    ClassDB::bind_method("is_monitorable", &Area2D::is_monitorable);
    ClassDB::bind_method("get_overlapping_bodies", &Area2D::get_overlapping_bodies);
    ClassDB::bind_method("get_overlapping_areas", &Area2D::get_overlapping_areas);
    ClassDB::bind_method("overlaps_body", &Area2D::overlaps_body);
    ClassDB::bind_method("overlaps_area", &Area2D::overlaps_area);
    ClassDB::bind_method("set_audio_bus_name", &Area2D::set_audio_bus_name);
    ClassDB::bind_method("get_audio_bus_name", &Area2D::get_audio_bus_name);
    ClassDB::bind_method("set_audio_bus_override", &Area2D::set_audio_bus_override);
    ClassDB::bind_method("is_overriding_audio_bus", &Area2D::is_overriding_audio_bus);
    ClassDB::bind_method("_body_inout", &Area2D::_body_inout);
    ClassDB::bind_method("_area_inout", &Area2D::_area_inout);

    const StringName area_class = "Area2D";
    const PropertyInfo body_arg(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node");
    const PropertyInfo area_arg(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area2D");
    // The arguments of the shape signals are declared in the order in which emit_signal passes
    // them: RID, node, the other object's shape, this area's shape.
    ClassDB::add_signal(area_class, MethodInfo("body_shape_entered", PropertyInfo(Variant::_RID, "body_rid"), body_arg,
                                               PropertyInfo(Variant::INT, "body_shape_index"),
                                               PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(area_class, MethodInfo("body_shape_exited", PropertyInfo(Variant::_RID, "body_rid"), body_arg,
                                               PropertyInfo(Variant::INT, "body_shape_index"),
                                               PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(area_class, MethodInfo("body_entered", body_arg));
    ClassDB::add_signal(area_class, MethodInfo("body_exited", body_arg));
    ClassDB::add_signal(area_class, MethodInfo("area_shape_entered", PropertyInfo(Variant::_RID, "area_rid"), area_arg,
                                               PropertyInfo(Variant::INT, "area_shape_index"),
                                               PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(area_class, MethodInfo("area_shape_exited", PropertyInfo(Variant::_RID, "area_rid"), area_arg,
                                               PropertyInfo(Variant::INT, "area_shape_index"),
                                               PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(area_class, MethodInfo("area_entered", area_arg));
    ClassDB::add_signal(area_class, MethodInfo("area_exited", area_arg));

    ClassDB::add_property(area_class, PropertyInfo(Variant::BOOL, "monitoring"), "set_monitoring", "is_monitoring");
    ClassDB::add_property(area_class, PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
    ClassDB::add_property_group(area_class, "Physics Overrides", "");
    // The labels follow the same order as the SPACE_OVERRIDE constants registered at the end, and
    // must be kept in step with them.
    ClassDB::add_property(area_class,
                          PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM,
                                       "Disabled,Combine,Combine-Replace,Replace,Replace-Combine"),
                          "set_space_override_mode", "get_space_override_mode");
    ClassDB::add_property(area_class, PropertyInfo(Variant::BOOL, "gravity_point"), "set_gravity_is_point",
                          "is_gravity_a_point");
    ClassDB::add_property(area_class,
                          PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_EXP_RANGE,
                                       "0,1024,0.001,or_greater"),
                          "set_gravity_distance_scale", "get_gravity_distance_scale");
    ClassDB::add_property(area_class, PropertyInfo(Variant::VECTOR2, "gravity_vec"), "set_gravity_vector",
                          "get_gravity_vector");
    // The range guides the editor only: set_gravity stores and forwards 5000 as it is, without
    // clamping it to 4096.
    ClassDB::add_property(area_class, PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE, "-4096,4096,0.001"),
                          "set_gravity", "get_gravity");
    ClassDB::add_property(area_class,
                          PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
                          "set_linear_damp", "get_linear_damp");
    ClassDB::add_property(area_class,
                          PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
                          "set_angular_damp", "get_angular_damp");
    ClassDB::add_property(area_class, PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,128,1"),
                          "set_priority", "get_priority");
    ClassDB::add_property_group(area_class, "Audio Bus", "audio_bus_");
    ClassDB::add_property(area_class, PropertyInfo(Variant::BOOL, "audio_bus_override"), "set_audio_bus_override",
                          "is_overriding_audio_bus");
    // _validate_property looks for exactly this property name when it supplies the list of buses.
    ClassDB::add_property(area_class, PropertyInfo(Variant::STRING, "audio_bus_name", PROPERTY_HINT_ENUM, ""),
                          "set_audio_bus_name", "get_audio_bus_name");

    ClassDB::bind_integer_constant(area_class, StringName(), "SPACE_OVERRIDE_DISABLED", SPACE_OVERRIDE_DISABLED);
    ClassDB::bind_integer_constant(area_class, StringName(), "SPACE_OVERRIDE_COMBINE", SPACE_OVERRIDE_COMBINE);
    ClassDB::bind_integer_constant(area_class, StringName(), "SPACE_OVERRIDE_COMBINE_REPLACE",
                                   SPACE_OVERRIDE_COMBINE_REPLACE);
    ClassDB::bind_integer_constant(area_class, StringName(), "SPACE_OVERRIDE_REPLACE", SPACE_OVERRIDE_REPLACE);
    ClassDB::bind_integer_constant(area_class, StringName(), "SPACE_OVERRIDE_REPLACE_COMBINE",
                                   SPACE_OVERRIDE_REPLACE_COMBINE);
}
