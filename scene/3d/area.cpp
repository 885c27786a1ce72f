/*
 * Turns the physics server's overlap reports into scene signals and passes the gravity, damping
 * and priority settings on to the server. Both kinds of report run through _inout, which updates
 * body_map or area_map; _tree_handler replays an entry's signals when its node enters or leaves
 * the scene tree, and _clear_monitoring empties both maps. Handlers of these signals may free this
 * area or the other object, so whatever is still needed is looked up by id afterwards. The locked
 * counter, raised in the first two, keeps _clear_monitoring from running inside their emissions.
 */
#include "scene/3d/area.h"

#include "core/math/truncate.h"
#include "scene/main/scene_string_names.h"
#include "servers/audio_server.h"
#include "servers/physics_server.h"

namespace {

// The signal names of one kind of overlapping object.
struct OverlapSignals {
    StringName entered, exited, shape_entered, shape_exited, enter_tree, exit_tree;
};

// Built per call: names kept in statics would outlive the name table.
OverlapSignals signals_of(bool p_area) {
    const SceneStringNames *names = SceneStringNames::get_singleton();
    // Both lists fill OverlapSignals by position, so they must follow the order of its fields.
    if (!p_area) {
        return {names->body_entered,      names->body_exited,      names->body_shape_entered,
                names->body_shape_exited, names->_body_enter_tree, names->_body_exit_tree};
    }
    // The two literals must be spelled like the signals registered in _bind_methods.
    return {StringName("area_entered"), StringName("area_exited"), names->area_shape_entered,
            names->area_shape_exited,   names->_area_enter_tree,   names->_area_exit_tree};
}

// The pointer form of emission: a null object must not end the argument list.
void emit_shape_signal(Object *p_emitter, const StringName &p_signal, const RID &p_rid, Object *p_object,
                       int p_other_shape, int p_own_shape) {
    // The argument list holds pointers to these locals, so they have to live until the emission
    // returns.
    const Variant rid = p_rid, object = p_object, other = p_other_shape, own = p_own_shape;
    // The order is that of the registered signal parameters: rid, object, the other object's
    // shape, this area's shape.
    const Variant *args[4] = {&rid, &object, &other, &own};
    (void)p_emitter->emit_signal(p_signal, args, 4); // failed targets are reported by the emission
}

// Binary search for the first position whose element is not less than p_value; the size when there
// is none. The input must be sorted by operator<. With the pairs (0,1), (1,0), (2,0) and the value
// (1,2), middle 1 is less, so low becomes 2; middle 2 is not, so high becomes 2, and 2 is the
// place to insert.
template <class V, class T> int lower_bound_in(const V &p_sorted, const T &p_value) {
    int low = 0;
    int high = p_sorted.size();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (p_sorted[middle] < p_value) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

} // namespace

// The server area is created first and its RID handed to the base class, so get_rid() can be used
// in the body. The member defaults are set by then as well: the server receives gravity 9.8 and
// the vector (0, -1, 0).
Area::Area() : CollisionObject(PhysicsServer::get_singleton()->area_create(), true) {
    PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY, gravity);
    PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, gravity_vec);
    // Both members start as false, so these calls get past the setters' test for an unchanged
    // value and really reach the server. Defaults of true would leave the monitor callbacks
    // unregistered.
    set_monitoring(true);
    set_monitorable(true);
}

Area::~Area() {}

void Area::set_gravity(float p_gravity) {
    gravity = p_gravity;
    PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY, p_gravity);
}

void Area::set_gravity_vector(const Vector3 &p_vec) {
    gravity_vec = p_vec;
    PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_VECTOR, p_vec);
}

void Area::set_space_override_mode(SpaceOverride p_mode) {
    space_override = p_mode;
    // The cast goes by number, so reordering either enum would silently select another mode.
    PhysicsServer::get_singleton()->area_set_space_override_mode(get_rid(),
                                                                 PhysicsServer::AreaSpaceOverrideMode(p_mode));
}

void Area::set_gravity_is_point(bool p_enabled) {
    gravity_point = p_enabled;
    PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_IS_POINT, p_enabled);
}

void Area::set_gravity_distance_scale(float p_scale) {
    gravity_distance_scale = p_scale;
    PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_GRAVITY_DISTANCE_SCALE,
                                                   p_scale);
}

void Area::set_linear_damp(float p_linear_damp) {
    linear_damp = p_linear_damp;
    PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_LINEAR_DAMP, p_linear_damp);
}

void Area::set_angular_damp(float p_angular_damp) {
    angular_damp = p_angular_damp;
    PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_ANGULAR_DAMP, p_angular_damp);
}

void Area::set_priority(float p_priority) {
    // NaN and infinity have no integer value, so they are refused before the conversion and the
    // old priority stays.
    ERR_FAIL_COND(!Math::is_finite(p_priority));
    // The getter and the server can differ: 2.7 is stored and read back as 2, while 2.7 itself is
    // sent.
    priority = truncate_to<int>(p_priority);
    PhysicsServer::get_singleton()->area_set_param(get_rid(), PhysicsServer::AREA_PARAM_PRIORITY, p_priority);
}

namespace {

// p_name while the audio server has a bus of that name; "Master" otherwise.
StringName existing_bus_or_master(const StringName &p_name) {
    if (const AudioServer *audio = AudioServer::get_singleton()) {
        for (int i = 0; i < audio->get_bus_count(); i++) {
            if (audio->get_bus_name(i) == String(p_name)) {
                return p_name;
            }
        }
    }
    return "Master";
}

} // namespace

// The check runs on each read and leaves the stored name alone, so a bus that is missing now and
// added later is found again without a new call of the setter.
StringName Area::get_audio_bus() const {
    return existing_bus_or_master(audio_bus);
}

StringName Area::get_reverb_bus() const {
    return existing_bus_or_master(reverb_bus);
}

void Area::_validate_property(PropertyInfo &r_property) const {
    if (r_property.name != "audio_bus_name" && r_property.name != "reverb_bus_name") {
        return;
    }
    const AudioServer *audio = AudioServer::get_singleton();
    // The choices are built when the property is queried, since the buses are not fixed at the
    // time _bind_methods registers the property.
    r_property.hint_string = audio ? audio->get_bus_name_list() : String();
}

// The server calls this by the name registered in set_monitoring. It only selects the body side;
// the shape order, other object first and own shape second, is kept for _inout.
void Area::_body_inout(int p_status, const RID &p_body, ObjectID p_instance, int p_body_shape, int p_area_shape) {
    _inout(false, p_status, p_body, p_instance, p_body_shape, p_area_shape);
}

void Area::_area_inout(int p_status, const RID &p_area, ObjectID p_instance, int p_area_shape, int p_self_shape) {
    _inout(true, p_status, p_area, p_instance, p_area_shape, p_self_shape);
}

// Books one shape pair coming or going. For a body in the tree that touches with the pairs (0,0)
// and (1,0), the first report creates the entry and emits body_entered and body_shape_entered; the
// second only raises ref_count to 2 and emits body_shape_entered. The first removal lowers it to 1
// with body_shape_exited; the last reaches 0, erases the entry and emits body_exited, then
// body_shape_exited.
void Area::_inout(bool p_area, int p_status, const RID &p_rid, ObjectID p_instance, int p_other_shape,
                  int p_own_shape) {
    // The same status constant serves areas and bodies; any other value is handled as a removal.
    const bool added = p_status == PhysicsServer::AREA_BODY_ADDED;
    Object *obj = resolve_reported(p_instance, p_rid);
    Node *node = Object::cast_to<Node>(obj);
    // A reference to a member of this area, so it must not be touched once a handler has freed the
    // area.
    Map<ObjectID, OverlapEntry> &map = p_area ? area_map : body_map;
    const OverlapSignals names = signals_of(p_area);

    Map<ObjectID, OverlapEntry>::Element *E = map.find(p_instance);
    if (!added && !E) {
        return; // dropped earlier, by clearing
    }

    // A handler may free this area (and its maps) or the other object: after each emission the
    // area is looked up by its id, the other object and the entry again.
    const ObjectID self_id = get_instance_id();
    // From here on, each path that returns with the area still alive has to lower the counter
    // again, or monitoring could never be switched off afterwards.
    locked++;
    ShapePair pair;
    pair.body_shape = p_other_shape;
    pair.area_shape = p_own_shape;
    if (added) {
        if (!E) {
            E = map.insert(p_instance, OverlapEntry());
            E->get().rid = p_rid;
            if (node) {
                // Taken from the node just once; later changes come through _tree_handler. For an
                // object that is no node it stays false.
                E->get().in_tree = node->is_inside_tree();
                Vector<Variant> binds;
                // The bound id is the handler's argument, by which it finds the entry. The
                // connections are made before the signal below, so a handler that takes the node
                // out of the tree already reaches _tree_handler. The entry has no pairs yet, so
                // that sends only the object's exit signal.
                binds.push_back(Variant(p_instance));
                (void)node->connect(SceneStringNames::get_singleton()->tree_entered, this, names.enter_tree, binds);
                (void)node->connect(SceneStringNames::get_singleton()->tree_exiting, this, names.exit_tree, binds);
                if (E->get().in_tree) {
                    (void)emit_signal(names.entered, node); // failed targets are reported by the emission
                    // The plain return is right here: the counter went away with the area, and
                    // lowering it would write to freed memory.
                    if (!ObjectDB::get_instance(self_id)) {
                        return;
                    }
                    obj = resolve_reported(p_instance, p_rid);
                    node = Object::cast_to<Node>(obj);
                }
            }
        }
        // A handler of the signal above may have dropped the entry (by leaving the tree).
        E = map.find(p_instance);
        if (E) {
            // Counts reports, also for objects that are no nodes, whereas pairs are kept only for
            // nodes. A pair reported twice is counted twice but stored once, because of the
            // equality test below.
            E->get().ref_count++;
            if (node) {
                Vector<ShapePair> &shapes = E->get().shapes;
                const int at = lower_bound_in(shapes, pair);
                if (at >= shapes.size() || !(shapes[at] == pair)) {
                    (void)shapes.insert(at, pair); // only fails on memory exhaustion
                }
            }
            // in_tree is read again from the entry: if a handler of the object signal took the
            // node out of the tree, its exit signal has already gone out and no shape signal may
            // follow. An area without a node is still announced, with a null object and its RID; a
            // body without a node is not.
            if ((node && E->get().in_tree) || (p_area && !node)) {
                emit_shape_signal(this, names.shape_entered, p_rid, node, p_other_shape, p_own_shape);
                if (!ObjectDB::get_instance(self_id)) {
                    return;
                }
            }
        }
        locked--;
        return;
    }

    // Only removals get here, and E is valid because a removal without an entry returned at the
    // top.
    E->get().ref_count--;
    if (node) {
        Vector<ShapePair> &shapes = E->get().shapes;
        const int at = lower_bound_in(shapes, pair);
        if (at < shapes.size() && shapes[at] == pair) {
            shapes.remove(at);
        }
    }
    // Copied because the entry may be erased below, while the shape signal still depends on the
    // flag.
    const bool in_tree = E->get().in_tree;
    if (E->get().ref_count == 0) {
        // Erased before the emission, so a handler that asks overlaps_body or overlaps_area about
        // this object already gets false.
        map.erase(E);
        if (node) {
            // The connections end with the entry. One left behind would call _tree_handler for an
            // id that is no longer in the map, which it reports as an error.
            node->disconnect(SceneStringNames::get_singleton()->tree_entered, this, names.enter_tree);
            node->disconnect(SceneStringNames::get_singleton()->tree_exiting, this, names.exit_tree);
            if (in_tree) {
                (void)emit_signal(names.exited, obj); // failed targets are reported by the emission
                if (!ObjectDB::get_instance(self_id)) {
                    return;
                }
                // The handler may have freed the object, so the old pointers are replaced before
                // the shape signal uses them.
                obj = resolve_reported(p_instance, p_rid);
                node = Object::cast_to<Node>(obj);
                if (!node) {
                    locked--;
                    return; // freed by a handler: nothing left to name in the shape signal
                }
            }
        }
    }
    if ((node && in_tree) || (p_area && !node)) {
        emit_shape_signal(this, names.shape_exited, p_rid, obj, p_other_shape, p_own_shape);
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
    }
    locked--;
}

// Sends the object signal and then one shape signal for each stored pair when an overlapping node
// enters or leaves the tree. A body that leaves while touching with (0,0) and (1,0) gives
// body_exited and two body_shape_exited, in that order of pairs; on its return the matching enter
// signals follow in the same way.
void Area::_tree_handler(bool p_area, bool p_entered, ObjectID p_id) {
    Object *obj = ObjectDB::get_instance(p_id);
    Node *node = Object::cast_to<Node>(obj);
    ERR_FAIL_COND(!node);
    Map<ObjectID, OverlapEntry> &map = p_area ? area_map : body_map;
    Map<ObjectID, OverlapEntry>::Element *E = map.find(p_id);
    ERR_FAIL_COND(!E);
    // An event that repeats the stored state is refused, as it would send the same signals twice
    // in a row.
    if (p_entered) {
        ERR_FAIL_COND(E->get().in_tree);
    } else {
        ERR_FAIL_COND(!E->get().in_tree);
    }
    // Only the flag changes. ref_count and the pairs stay, since the overlap itself ends with the
    // server's removal reports; when those arrive for a node outside the tree, _inout sees the
    // false flag and does not signal the exit a second time.
    E->get().in_tree = p_entered;

    // Locked while emitting, and the pairs copied: a handler that switched monitoring off would
    // otherwise erase the entry under this walk. One that frees the area or the other node ends it.
    const ObjectID self_id = get_instance_id();
    locked++;
    const OverlapSignals names = signals_of(p_area);
    const RID rid = E->get().rid;
    const Vector<ShapePair> pairs = E->get().shapes;
    (void)emit_signal(p_entered ? names.entered : names.exited, node); // failed targets are reported
    for (int i = 0; i < pairs.size(); i++) {
        if (!ObjectDB::get_instance(self_id)) {
            return;
        }
        node = Object::cast_to<Node>(ObjectDB::get_instance(p_id));
        if (!node) {
            // Leaves the loop and not the method: the area is still alive, so the counter below
            // has to be lowered.
            break;
        }
        emit_shape_signal(this, p_entered ? names.shape_entered : names.shape_exited, rid, node,
                          pairs[i].body_shape, pairs[i].area_shape);
    }
    // Tested once more because the last emission, or the object signal when there are no pairs, is
    // not followed by a check in the loop.
    if (ObjectDB::get_instance(self_id)) {
        locked--;
    }
}

// Forgets each overlap and sends the exit signals that are still due. It runs when the area leaves
// the tree and when monitoring is switched off, and refuses to run while locked, because _inout
// and _tree_handler would then be working on the same maps.
void Area::_clear_monitoring() {
    ERR_FAIL_COND_MSG(locked, "This function can't be used during the in/out signal.");
    const ObjectID self_id = get_instance_id();
    // Bodies come first, so area_map is still filled while the body signals go out.
    for (int kind = 0; kind < 2; kind++) {
        const bool is_area_kind = kind == 1;
        Map<ObjectID, OverlapEntry> &map = is_area_kind ? area_map : body_map;
        const OverlapSignals names = signals_of(is_area_kind);
        const Map<ObjectID, OverlapEntry> copy = map;
        // Emptied before the first signal: handlers no longer find these overlaps, and a removal
        // report that comes in later for one of these objects finds no entry and is ignored by
        // _inout.
        map.clear();
        for (const Map<ObjectID, OverlapEntry>::Element *E = copy.front(); E; E = E->next()) {
            Node *node = Object::cast_to<Node>(ObjectDB::get_instance(E->key()));
            if (!node) {
                continue;
            }
            // An object that was no node when reported (or not the one reported) has no connections.
            if (node->is_connected(SceneStringNames::get_singleton()->tree_entered, this, names.enter_tree)) {
                node->disconnect(SceneStringNames::get_singleton()->tree_entered, this, names.enter_tree);
                node->disconnect(SceneStringNames::get_singleton()->tree_exiting, this, names.exit_tree);
            }
            // For a node outside the tree there is nothing to end: its enter signals were never
            // sent, or _tree_handler has already sent the exits.
            if (!E->get().in_tree) {
                continue;
            }
            // A handler may free this area or the other node: both are looked up again after each signal.
            for (int i = 0; i < E->get().shapes.size(); i++) {
                emit_shape_signal(this, names.shape_exited, E->get().rid, node, E->get().shapes[i].body_shape,
                                  E->get().shapes[i].area_shape);
                if (!ObjectDB::get_instance(self_id)) {
                    return;
                }
                node = Object::cast_to<Node>(ObjectDB::get_instance(E->key()));
                if (!node) {
                    break;
                }
            }
            // The object signal comes last here, while _inout and _tree_handler send it before the
            // shape signals. A body with the pairs (0,0) and (1,0) gives two body_shape_exited and
            // then body_exited.
            if (node) {
                (void)emit_signal(names.exited, node); // failed targets are reported by the emission
                if (!ObjectDB::get_instance(self_id)) {
                    return;
                }
            }
        }
    }
}

void Area::_notification(int p_what) {
    if (p_what == NOTIFICATION_EXIT_TREE) {
        // Only the bookkeeping goes. The monitoring flag and the server callbacks stay, so reports
        // that arrive afterwards build new entries.
        _clear_monitoring();
    }
}

void Area::set_monitoring(bool p_enable) {
    ERR_FAIL_COND_MSG(locked, "Function blocked during in/out signal. Use set_deferred(\"monitoring\", true/false).");
    if (p_enable == monitoring) {
        return;
    }
    // Set before the clearing below, so handlers of the exit signals already see monitoring as
    // off.
    monitoring = p_enable;
    PhysicsServer *ps = PhysicsServer::get_singleton();
    if (monitoring) {
        // The callbacks are given by name, so both methods have to stay bound in _bind_methods.
        ps->area_set_monitor_callback(get_rid(), this, SceneStringNames::get_singleton()->_body_inout);
        ps->area_set_area_monitor_callback(get_rid(), this, SceneStringNames::get_singleton()->_area_inout);
        return;
    }
    // The callbacks are removed before the maps are cleared, so that no report can fill them again
    // afterwards.
    ps->area_set_monitor_callback(get_rid(), nullptr, StringName());
    ps->area_set_area_monitor_callback(get_rid(), nullptr, StringName());
    _clear_monitoring();
}

void Area::set_monitorable(bool p_enable) {
    // Stricter than set_monitoring: inside the tree the change is also refused during the server's
    // query flush, even if this area is not emitting. The constructor's call passes because the
    // area is not in a tree yet.
    ERR_FAIL_COND_MSG(locked || (is_inside_tree() && PhysicsServer::get_singleton()->is_flushing_queries()),
                      "Function blocked during in/out signal. Use set_deferred(\"monitorable\", true/false).");
    if (p_enable == monitorable) {
        return;
    }
    monitorable = p_enable;
    PhysicsServer::get_singleton()->area_set_monitorable(get_rid(), monitorable);
}

// Resolves the stored ids anew on each call and skips objects that are gone. in_tree is not
// tested, so an object outside the tree is listed here although overlaps_body answers false for
// it.
Array Area::get_overlapping_bodies() const {
    ERR_FAIL_COND_V(!monitoring, Array());
    Array ret;
    for (const Map<ObjectID, OverlapEntry>::Element *E = body_map.front(); E; E = E->next()) {
        Object *obj = ObjectDB::get_instance(E->key());
        if (obj) {
            (void)ret.push_back(obj); // only fails on memory exhaustion
        }
    }
    return ret;
}

Array Area::get_overlapping_areas() const {
    ERR_FAIL_COND_V(!monitoring, Array());
    Array ret;
    for (const Map<ObjectID, OverlapEntry>::Element *E = area_map.front(); E; E = E->next()) {
        Object *obj = ObjectDB::get_instance(E->key());
        if (obj) {
            (void)ret.push_back(obj); // only fails on memory exhaustion
        }
    }
    return ret;
}

bool Area::overlaps_body(Node *p_body) const {
    ERR_FAIL_NULL_V(p_body, false);
    // Once monitoring has been switched off the map is empty, so the answer is a plain false,
    // without the error that get_overlapping_bodies reports.
    const Map<ObjectID, OverlapEntry>::Element *E = body_map.find(p_body->get_instance_id());
    return E && E->get().in_tree;
}

bool Area::overlaps_area(Node *p_area) const {
    ERR_FAIL_NULL_V(p_area, false);
    const Map<ObjectID, OverlapEntry>::Element *E = area_map.find(p_area->get_instance_id());
    return E && E->get().in_tree;
}

void Area::_bind_methods() {
    // These six are called by name, the first four through the tree connections made in _inout and
    // the other two by the physics server. Without the binding no overlap would be noticed.
    ClassDB::bind_method("_body_enter_tree", &Area::_body_enter_tree);
    ClassDB::bind_method("_body_exit_tree", &Area::_body_exit_tree);
    ClassDB::bind_method("_area_enter_tree", &Area::_area_enter_tree);
    ClassDB::bind_method("_area_exit_tree", &Area::_area_exit_tree);
    ClassDB::bind_method("_body_inout", &Area::_body_inout);
    ClassDB::bind_method("_area_inout", &Area::_area_inout);
    ClassDB::bind_method("set_space_override_mode", &Area::set_space_override_mode);
    ClassDB::bind_method("get_space_override_mode", &Area::get_space_override_mode);
    ClassDB::bind_method("set_gravity_is_point", &Area::set_gravity_is_point);
    ClassDB::bind_method("is_gravity_a_point", &Area::is_gravity_a_point);
    ClassDB::bind_method("set_gravity_distance_scale", &Area::set_gravity_distance_scale);
    ClassDB::bind_method("get_gravity_distance_scale", &Area::get_gravity_distance_scale);
    ClassDB::bind_method("set_gravity_vector", &Area::set_gravity_vector);
    ClassDB::bind_method("get_gravity_vector", &Area::get_gravity_vector);
    ClassDB::bind_method("set_gravity", &Area::set_gravity);
    ClassDB::bind_method("get_gravity", &Area::get_gravity);
    ClassDB::bind_method("set_angular_damp", &Area::set_angular_damp);
    ClassDB::bind_method("get_angular_damp", &Area::get_angular_damp);
    ClassDB::bind_method("set_linear_damp", &Area::set_linear_damp);
    ClassDB::bind_method("get_linear_damp", &Area::get_linear_damp);
    ClassDB::bind_method("set_priority", &Area::set_priority);
    ClassDB::bind_method("get_priority", &Area::get_priority);
    ClassDB::bind_method("set_monitoring", &Area::set_monitoring);
    ClassDB::bind_method("is_monitoring", &Area::is_monitoring);
    ClassDB::bind_method("set_monitorable", &Area::set_monitorable);
    ClassDB::bind_method("is_monitorable", &Area::is_monitorable);
    ClassDB::bind_method("get_overlapping_bodies", &Area::get_overlapping_bodies);
    ClassDB::bind_method("get_overlapping_areas", &Area::get_overlapping_areas);
    ClassDB::bind_method("overlaps_body", &Area::overlaps_body);
    ClassDB::bind_method("overlaps_area", &Area::overlaps_area);
    ClassDB::bind_method("set_audio_bus_override", &Area::set_audio_bus_override);
    ClassDB::bind_method("is_overriding_audio_bus", &Area::is_overriding_audio_bus);
    ClassDB::bind_method("set_audio_bus", &Area::set_audio_bus);
    ClassDB::bind_method("get_audio_bus", &Area::get_audio_bus);
    ClassDB::bind_method("set_use_reverb_bus", &Area::set_use_reverb_bus);
    ClassDB::bind_method("is_using_reverb_bus", &Area::is_using_reverb_bus);
    ClassDB::bind_method("set_reverb_bus", &Area::set_reverb_bus);
    ClassDB::bind_method("get_reverb_bus", &Area::get_reverb_bus);
    ClassDB::bind_method("set_reverb_amount", &Area::set_reverb_amount);
    ClassDB::bind_method("get_reverb_amount", &Area::get_reverb_amount);
    ClassDB::bind_method("set_reverb_uniformity", &Area::set_reverb_uniformity);
    ClassDB::bind_method("get_reverb_uniformity", &Area::get_reverb_uniformity);

    const StringName area = "Area";
    const PropertyInfo body(Variant::OBJECT, "body", PROPERTY_HINT_RESOURCE_TYPE, "Node");
    const PropertyInfo other_area(Variant::OBJECT, "area", PROPERTY_HINT_RESOURCE_TYPE, "Area");
    // The handlers receive the arguments by position, so the parameters must keep the order in
    // which emit_shape_signal fills its list.
    ClassDB::add_signal(area, MethodInfo("body_shape_entered", PropertyInfo(Variant::_RID, "body_rid"), body,
                                         PropertyInfo(Variant::INT, "body_shape_index"),
                                         PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(area, MethodInfo("body_shape_exited", PropertyInfo(Variant::_RID, "body_rid"), body,
                                         PropertyInfo(Variant::INT, "body_shape_index"),
                                         PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(area, MethodInfo("body_entered", body));
    ClassDB::add_signal(area, MethodInfo("body_exited", body));
    ClassDB::add_signal(area, MethodInfo("area_shape_entered", PropertyInfo(Variant::_RID, "area_rid"), other_area,
                                         PropertyInfo(Variant::INT, "area_shape_index"),
                                         PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(area, MethodInfo("area_shape_exited", PropertyInfo(Variant::_RID, "area_rid"), other_area,
                                         PropertyInfo(Variant::INT, "area_shape_index"),
                                         PropertyInfo(Variant::INT, "local_shape_index")));
    ClassDB::add_signal(area, MethodInfo("area_entered", other_area));
    ClassDB::add_signal(area, MethodInfo("area_exited", other_area));

    ClassDB::add_property(area, PropertyInfo(Variant::BOOL, "monitoring"), "set_monitoring", "is_monitoring");
    ClassDB::add_property(area, PropertyInfo(Variant::BOOL, "monitorable"), "set_monitorable", "is_monitorable");
    // The range is a hint for editing only; set_priority itself checks nothing but that the value
    // is finite.
    ClassDB::add_property(area, PropertyInfo(Variant::INT, "priority", PROPERTY_HINT_RANGE, "0,128,1"), "set_priority",
                          "get_priority");
    ClassDB::add_property_group(area, "Physics Overrides", "");
    // The labels stand in the order of SpaceOverride: "Replace" is the fourth, index 3, which is
    // SPACE_OVERRIDE_REPLACE.
    ClassDB::add_property(area,
                          PropertyInfo(Variant::INT, "space_override", PROPERTY_HINT_ENUM,
                                       "Disabled,Combine,Combine-Replace,Replace,Replace-Combine"),
                          "set_space_override_mode", "get_space_override_mode");
    ClassDB::add_property(area, PropertyInfo(Variant::BOOL, "gravity_point"), "set_gravity_is_point",
                          "is_gravity_a_point");
    ClassDB::add_property(area,
                          PropertyInfo(Variant::REAL, "gravity_distance_scale", PROPERTY_HINT_EXP_RANGE,
                                       "0,1024,0.001,or_greater"),
                          "set_gravity_distance_scale", "get_gravity_distance_scale");
    ClassDB::add_property(area, PropertyInfo(Variant::VECTOR3, "gravity_vec"), "set_gravity_vector",
                          "get_gravity_vector");
    ClassDB::add_property(area,
                          PropertyInfo(Variant::REAL, "gravity", PROPERTY_HINT_RANGE,
                                       "-32,32,0.001,or_lesser,or_greater"),
                          "set_gravity", "get_gravity");
    ClassDB::add_property(area, PropertyInfo(Variant::REAL, "linear_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
                          "set_linear_damp", "get_linear_damp");
    ClassDB::add_property(area, PropertyInfo(Variant::REAL, "angular_damp", PROPERTY_HINT_RANGE, "0,100,0.001,or_greater"),
                          "set_angular_damp", "get_angular_damp");
    ClassDB::add_property_group(area, "Audio Bus", "audio_bus_");
    ClassDB::add_property(area, PropertyInfo(Variant::BOOL, "audio_bus_override"), "set_audio_bus_override",
                          "is_overriding_audio_bus");
    // _validate_property recognises this property and reverb_bus_name by their exact names and
    // fills in the list of buses; a rename has to be made there too.
    ClassDB::add_property(area, PropertyInfo(Variant::STRING, "audio_bus_name", PROPERTY_HINT_ENUM, ""),
                          "set_audio_bus", "get_audio_bus");
    ClassDB::add_property_group(area, "Reverb Bus", "reverb_bus_");
    ClassDB::add_property(area, PropertyInfo(Variant::BOOL, "reverb_bus_enable"), "set_use_reverb_bus",
                          "is_using_reverb_bus");
    ClassDB::add_property(area, PropertyInfo(Variant::STRING, "reverb_bus_name", PROPERTY_HINT_ENUM, ""),
                          "set_reverb_bus", "get_reverb_bus");
    ClassDB::add_property(area, PropertyInfo(Variant::REAL, "reverb_bus_amount", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_reverb_amount", "get_reverb_amount");
    ClassDB::add_property(area, PropertyInfo(Variant::REAL, "reverb_bus_uniformity", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_reverb_uniformity", "get_reverb_uniformity");

    // A new SpaceOverride value needs a row here to be visible by name, and a label in the
    // space_override hint above.
    const struct {
        const char *name;
        int value;
    } constants[] = {
        {"SPACE_OVERRIDE_DISABLED", SPACE_OVERRIDE_DISABLED},
        {"SPACE_OVERRIDE_COMBINE", SPACE_OVERRIDE_COMBINE},
        {"SPACE_OVERRIDE_COMBINE_REPLACE", SPACE_OVERRIDE_COMBINE_REPLACE},
        {"SPACE_OVERRIDE_REPLACE", SPACE_OVERRIDE_REPLACE},
        {"SPACE_OVERRIDE_REPLACE_COMBINE", SPACE_OVERRIDE_REPLACE_COMBINE},
    };
    for (const auto &c : constants) {
        ClassDB::bind_integer_constant(area, StringName(), c.name, c.value);
    }
}
