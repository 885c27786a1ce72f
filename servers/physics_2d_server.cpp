/*
 * Connects the 2D physics classes to scripts. Script calls arrive at the underscore-prefixed
 * wrappers, which turn Arrays and parameter objects into typed sets and buffers, run the matching
 * typed query, and pack its answer into a Dictionary or Array. An empty container stands for no
 * hit as well as for a refused call. The _bind_methods functions register the script names,
 * default arguments, properties and constants, so the strings in them are part of the script
 * interface. The server's constructor and destructor maintain the one shared server pointer.
 */
#include "servers/physics_2d_server.h"

#include "core/error/error_macros.h"
#include "core/object/class_db.h"

// Sections: shape query parameters · direct space state · direct body state · motion test result ·
// the server's bindings.

// -- Physics2DShapeQueryParameters --------------------------------------------------------------------

void Physics2DShapeQueryParameters::set_shape(const Ref<Resource> &p_shape) {
    // A null resource is reported and leaves the earlier shape_rid in place, so a failed call does
    // not clear the query's shape. On success only the RID is taken; this method stores no
    // reference to the resource itself.
    ERR_FAIL_COND(p_shape.is_null());
    shape_rid = p_shape->get_rid();
}

// Replaces the whole exclusion list rather than adding to it, so an empty vector removes every
// exclusion. The set merges duplicates: passing A, A, B leaves two entries.
void Physics2DShapeQueryParameters::set_exclude(const Vector<RID> &p_exclude) {
    exclude.clear();
    for (int i = 0; i < p_exclude.size(); i++) {
        exclude.insert(p_exclude[i]);
    }
}

// Returns a copy, so changing the returned vector does not affect the query. The entries come in
// the set's own order, which need not be the order in which they were given, and duplicates passed
// to set_exclude do not come back.
Vector<RID> Physics2DShapeQueryParameters::get_exclude() const {
    Vector<RID> list;
    // The vector is sized once up front and then filled by index. The walk below visits each set
    // element once, so index ends at exactly exclude.size() and stays inside the vector. If the
    // resize fails, the caller gets an empty vector instead of a partly filled one.
    Error err = list.resize(exclude.size());
    ERR_FAIL_COND_V(err != OK, Vector<RID>());
    int index = 0;
    for (const Set<RID>::Element *e = exclude.front(); e; e = e->next()) {
        list.write[index++] = e->get();
    }
    return list;
}

// The script-facing twin of set_exclude: it takes an untyped Array and converts each element to an
// RID, with the same conversion as exclusion_set below. An element that yields no RID still goes
// in, as the empty RID, and several of those merge into one entry.
void Physics2DShapeQueryParameters::_set_exclude(const Array &p_exclude) {
    exclude.clear();
    for (int i = 0; i < p_exclude.size(); i++) {
        exclude.insert(p_exclude[i].operator RID());
    }
}

// Hands scripts a new Array on each call, so a script that appends to the result must assign it
// back through set_exclude for the change to reach the query.
Array Physics2DShapeQueryParameters::_get_exclude() const {
    Array list;
    for (const Set<RID>::Element *e = exclude.front(); e; e = e->next()) {
        // A failed append gives up the whole list: a shortened list would look like a valid one
        // with fewer exclusions.
        ERR_FAIL_COND_V(list.push_back(e->get()) != OK, Array());
    }
    return list;
}

void Physics2DShapeQueryParameters::_bind_methods() {
    ClassDB::bind_method("set_shape", &Physics2DShapeQueryParameters::set_shape);
    ClassDB::bind_method("set_shape_rid", &Physics2DShapeQueryParameters::set_shape_rid);
    ClassDB::bind_method("get_shape_rid", &Physics2DShapeQueryParameters::get_shape_rid);
    ClassDB::bind_method("set_transform", &Physics2DShapeQueryParameters::set_transform);
    ClassDB::bind_method("get_transform", &Physics2DShapeQueryParameters::get_transform);
    ClassDB::bind_method("set_motion", &Physics2DShapeQueryParameters::set_motion);
    ClassDB::bind_method("get_motion", &Physics2DShapeQueryParameters::get_motion);
    ClassDB::bind_method("set_margin", &Physics2DShapeQueryParameters::set_margin);
    ClassDB::bind_method("get_margin", &Physics2DShapeQueryParameters::get_margin);
    ClassDB::bind_method("set_collision_layer", &Physics2DShapeQueryParameters::set_collision_layer);
    ClassDB::bind_method("get_collision_layer", &Physics2DShapeQueryParameters::get_collision_layer);
    // Scripts see the Array versions under the plain names. The typed set_exclude and get_exclude
    // that take and return Vector<RID> stay for C++ callers and are not bound.
    ClassDB::bind_method("set_exclude", &Physics2DShapeQueryParameters::_set_exclude);
    ClassDB::bind_method("get_exclude", &Physics2DShapeQueryParameters::_get_exclude);
    ClassDB::bind_method("set_collide_with_bodies", &Physics2DShapeQueryParameters::set_collide_with_bodies);
    ClassDB::bind_method("is_collide_with_bodies_enabled",
                         &Physics2DShapeQueryParameters::is_collide_with_bodies_enabled);
    ClassDB::bind_method("set_collide_with_areas", &Physics2DShapeQueryParameters::set_collide_with_areas);
    ClassDB::bind_method("is_collide_with_areas_enabled",
                         &Physics2DShapeQueryParameters::is_collide_with_areas_enabled);

    // The properties below refer to their setters and getters by the script names bound above, as
    // strings the compiler cannot check. Renaming a bound method therefore means changing its
    // property line too.
    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_2D_PHYSICS),
                          "set_collision_layer", "get_collision_layer");
    // The hint string is built from the numeric Variant type of the elements followed by a colon,
    // which describes the array as one of RIDs. It is computed from the enum, so it follows if the
    // enum's numbering changes.
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::ARRAY, "exclude", PROPERTY_HINT_NONE, itos(Variant::_RID) + ":"),
                          "set_exclude", "get_exclude");
    // The range hint reads minimum, maximum, step: 0 to 100 in steps of 0.01. It describes the
    // property for editing; this line adds no check to a direct set_margin call.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0,100,0.01"),
                          "set_margin", "get_margin");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion"), "set_motion", "get_motion");
    ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "shape_rid"), "set_shape_rid", "get_shape_rid");
    ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "transform"), "set_transform", "get_transform");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_bodies"), "set_collide_with_bodies",
                          "is_collide_with_bodies_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_areas"), "set_collide_with_areas",
                          "is_collide_with_areas_enabled");
}

// -- Physics2DDirectSpaceState ------------------------------------------------------------------------

namespace {

// An RID stays itself, an object stands for its RID, anything else is the empty RID.
Set<RID> exclusion_set(const Array &p_exclude) {
    // Used by the ray, point and body motion wrappers, whose exclusions arrive as a plain Array on
    // each call. The shape queries do not need it, because their parameter object already holds a
    // set. Duplicates in the Array cost nothing further, as the set keeps one of each.
    Set<RID> set;
    for (int i = 0; i < p_exclude.size(); i++) {
        set.insert(p_exclude[i].operator RID());
    }
    return set;
}

// Shared by the point and shape queries, so both give scripts the same keys for a hit. A key added
// or renamed here changes the results of intersect_point, intersect_point_on_canvas and
// intersect_shape together. The ray query builds its own dictionary, since it also reports a
// position and a normal.
Dictionary shape_hit_dictionary(const Physics2DDirectSpaceState::ShapeResult &p_hit) {
    Dictionary d;
    d["rid"] = p_hit.rid;
    d["collider_id"] = (int64_t)p_hit.collider_id;
    d["collider"] = p_hit.collider;
    d["shape"] = p_hit.shape;
    d["metadata"] = p_hit.metadata;
    return d;
}

// A result buffer of what a script asks for, but never more than a query can return: a script
// maximum of 2^31 - 1 would otherwise allocate gigabytes for nothing. A negative maximum is refused
// by the resize (reported) and leaves the buffer empty.
template <class T> void size_result_buffer(Vector<T> &r_buffer, int p_max_results) {
    // The comparison is done in 64 bits, and the smaller value is never above p_max_results, so
    // the cast back to int loses nothing. A maximum of 0 gives an empty buffer without an error,
    // and a negative one passes through unchanged for the resize to refuse.
    const int64_t wanted = MIN((int64_t)p_max_results, (int64_t)Physics2DDirectSpaceState::MAX_QUERY_RESULTS);
    Error err = r_buffer.resize((int)wanted);
    if (err != OK) {
        // Clearing makes the buffer's size 0 after a failure. The callers pass that size as the
        // capacity, so the query is told there is no room, rather than the count the script asked
        // for.
        r_buffer.clear();
    }
}

} // namespace

// Reports a single hit, so no buffer or maximum is involved. A miss returns an empty Dictionary,
// which a script has to test for before it reads any key.
Dictionary Physics2DDirectSpaceState::_intersect_ray(const Vector2 &p_from, const Vector2 &p_to,
                                                     const Array &p_exclude, uint32_t p_layers,
                                                     bool p_collide_with_bodies, bool p_collide_with_areas) {
    RayResult hit;
    // The exclusion set is a temporary that lives until this condition has been evaluated. That
    // covers the whole query, but an implementation must not keep a reference to it after
    // returning. The hit record is read only when the query returns true.
    if (!intersect_ray(p_from, p_to, hit, exclusion_set(p_exclude), p_layers, p_collide_with_bodies,
                       p_collide_with_areas)) {
        return Dictionary();
    }
    Dictionary d;
    d["position"] = hit.position;
    d["normal"] = hit.normal;
    // The id is cast explicitly to the signed 64-bit integer that a Variant stores. The other
    // dictionaries in this code do the same, so a script can compare ids taken from different
    // queries.
    d["collider_id"] = (int64_t)hit.collider_id;
    d["collider"] = hit.collider;
    d["shape"] = hit.shape;
    d["rid"] = hit.rid;
    d["metadata"] = hit.metadata;
    return d;
}

// Common body of the two point queries. p_filter_by_canvas chooses the typed query, and
// p_canvas_instance_id is read only when it is true. Buffer sizing, exclusions and packing are the
// same on both paths, so the two script methods cannot drift apart in their result format.
Array Physics2DDirectSpaceState::_intersect_point_common(const Vector2 &p_point, int p_max_results,
                                                         const Array &p_exclude, uint32_t p_layers,
                                                         bool p_collide_with_bodies, bool p_collide_with_areas,
                                                         bool p_filter_by_canvas, ObjectID p_canvas_instance_id) {
    const Set<RID> exclude = exclusion_set(p_exclude);
    Vector<ShapeResult> buffer;
    size_result_buffer(buffer, p_max_results);
    // Either branch below sets the count, so it needs no starting value. The count is used
    // directly as the bound for reading the buffer, which relies on the query returning no more
    // than the capacity it was given.
    int count;
    if (p_filter_by_canvas) {
        count = intersect_point_on_canvas(p_point, p_canvas_instance_id, buffer.ptrw(), buffer.size(), exclude,
                                          p_layers, p_collide_with_bodies, p_collide_with_areas, false);
    } else {
        count = intersect_point(p_point, buffer.ptrw(), buffer.size(), exclude, p_layers, p_collide_with_bodies,
                                p_collide_with_areas, false);
    }
    Array result;
    for (int i = 0; i < count; i++) {
        // If an append fails, the hits already packed are dropped and an empty Array is returned,
        // so a script never takes a truncated list for the full answer.
        ERR_FAIL_COND_V(result.push_back(shape_hit_dictionary(buffer[i])) != OK, Array());
    }
    return result;
}

Array Physics2DDirectSpaceState::_intersect_point(const Vector2 &p_point, int p_max_results,
                                                  const Array &p_exclude, uint32_t p_layers,
                                                  bool p_collide_with_bodies, bool p_collide_with_areas) {
    // The 0 is only a filler: with the filter flag false, the canvas id is not looked at.
    return _intersect_point_common(p_point, p_max_results, p_exclude, p_layers, p_collide_with_bodies,
                                   p_collide_with_areas, false, 0);
}

// The canvas id comes second here, ahead of the maximum, while the common function takes it last.
// The maximum and what follows can then have default values in the binding, and the id stays
// required.
Array Physics2DDirectSpaceState::_intersect_point_on_canvas(const Vector2 &p_point, ObjectID p_canvas_instance_id,
                                                            int p_max_results, const Array &p_exclude,
                                                            uint32_t p_layers, bool p_collide_with_bodies,
                                                            bool p_collide_with_areas) {
    // The flag, not the id, selects the canvas query. A script that passes an id of 0 still gets
    // the canvas variant rather than falling back to the unfiltered one.
    return _intersect_point_common(p_point, p_max_results, p_exclude, p_layers, p_collide_with_bodies,
                                   p_collide_with_areas, true, p_canvas_instance_id);
}

// Takes its settings from the parameter object, apart from the maximum. A null object is reported
// and gives an empty Array, the same value as a query that found nothing, so a script cannot tell
// the two apart from the result.
Array Physics2DDirectSpaceState::_intersect_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query,
                                                  int p_max_results) {
    ERR_FAIL_COND_V(!p_shape_query.is_valid(), Array());
    // The reference is valid for the whole call because p_shape_query holds the object. The fields
    // are passed on as they are, with no copy of the exclusion set.
    const Physics2DShapeQueryParameters &q = *p_shape_query;
    Vector<ShapeResult> buffer;
    size_result_buffer(buffer, p_max_results);
    // The capacity passed is the buffer's real size after capping, not p_max_results. With a
    // maximum of 0, or one the resize refused, the query runs with a capacity of 0.
    const int count = intersect_shape(q.shape_rid, q.transform, q.motion, q.margin, buffer.ptrw(), buffer.size(),
                                      q.exclude, q.collision_layer, q.collide_with_bodies, q.collide_with_areas);
    Array result;
    for (int i = 0; i < count; i++) {
        ERR_FAIL_COND_V(result.push_back(shape_hit_dictionary(buffer[i])) != OK, Array());
    }
    return result;
}

// Gives the two fractions as a two-element Array, the safe one at index 0 and the unsafe one at
// index 1. When the typed query returns false the Array is empty, so a script must check its size
// before indexing.
Array Physics2DDirectSpaceState::_cast_motion(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
    ERR_FAIL_COND_V(!p_shape_query.is_valid(), Array());
    const Physics2DShapeQueryParameters &q = *p_shape_query;
    float safe = 0, unsafe = 0;
    if (!cast_motion(q.shape_rid, q.transform, q.motion, q.margin, safe, unsafe, q.exclude, q.collision_layer,
                     q.collide_with_bodies, q.collide_with_areas)) {
        return Array();
    }
    Array result;
    // The order of these two appends is the result format: scripts tell the fractions apart by
    // position alone. If either append fails, the result is an empty Array rather than one holding
    // a single fraction.
    ERR_FAIL_COND_V(result.push_back(safe) != OK, Array());
    ERR_FAIL_COND_V(result.push_back(unsafe) != OK, Array());
    return result;
}

// Returns a flat list of points in which each contact pair takes two neighbouring entries: pair 0
// is at indices 0 and 1, pair 1 at 2 and 3. p_max_results counts pairs, so a maximum of 32 can
// return up to 64 points.
Array Physics2DDirectSpaceState::_collide_shape(const Ref<Physics2DShapeQueryParameters> &p_shape_query,
                                                int p_max_results) {
    ERR_FAIL_COND_V(!p_shape_query.is_valid(), Array());
    const Physics2DShapeQueryParameters &q = *p_shape_query;
    // Two points per pair, sized in 64 bits so a large maximum cannot wrap; the query is told the
    // capacity the buffer really has.
    Vector<Vector2> buffer;
    const int64_t pairs = MIN((int64_t)p_max_results, (int64_t)MAX_QUERY_RESULTS);
    // A negative maximum is passed on undoubled so that the resize sees a negative number.
    // Doubling the lowest int, -2147483648, gives -4294967296, which would narrow to 0 and pass as
    // a request for an empty buffer.
    Error err = buffer.resize((int)(pairs < 0 ? pairs : pairs * 2));
    if (err != OK) {
        buffer.clear();
    }
    // Filled in by the query through its argument and counted in pairs, not points. The query's
    // return value says only whether there is anything to read.
    int count = 0;
    if (!collide_shape(q.shape_rid, q.transform, q.motion, q.margin, buffer.ptrw(), buffer.size() / 2, count,
                       q.exclude, q.collision_layer, q.collide_with_bodies, q.collide_with_areas)) {
        return Array();
    }
    Array result;
    // The count is doubled to turn pairs into points: 3 pairs give 6 points. The second condition
    // keeps the loop inside the buffer even if the count were larger than the capacity passed.
    for (int i = 0; i < count * 2 && i < buffer.size(); i++) {
        ERR_FAIL_COND_V(result.push_back(buffer[i]) != OK, Array());
    }
    return result;
}

// Describes one contact, so it takes no maximum and returns a single Dictionary, empty when the
// query finds nothing. Unlike the other hit dictionaries it has no collider entry; a script gets
// collider_id and rid to identify what was touched. It adds linear_velocity, which the others
// lack.
Dictionary Physics2DDirectSpaceState::_get_rest_info(const Ref<Physics2DShapeQueryParameters> &p_shape_query) {
    ERR_FAIL_COND_V(!p_shape_query.is_valid(), Dictionary());
    const Physics2DShapeQueryParameters &q = *p_shape_query;
    ShapeRestInfo info;
    if (!rest_info(q.shape_rid, q.transform, q.motion, q.margin, &info, q.exclude, q.collision_layer,
                   q.collide_with_bodies, q.collide_with_areas)) {
        return Dictionary();
    }
    Dictionary d;
    d["point"] = info.point;
    d["normal"] = info.normal;
    d["rid"] = info.rid;
    d["collider_id"] = (int64_t)info.collider_id;
    d["shape"] = info.shape;
    d["linear_velocity"] = info.linear_velocity;
    d["metadata"] = info.metadata;
    return d;
}

void Physics2DDirectSpaceState::_bind_methods() {
    // Bits 0 to 30 are set and bit 31 is clear, so the value is also positive as a signed 32-bit
    // integer. An object that is only on the highest layer bit is not covered by this default; a
    // script has to pass its own mask for it.
    const uint32_t default_mask = 0x7FFFFFFF;
    // Defaults fill the parameters from the right: a maximum of 32, no exclusions, the default
    // mask, bodies on, areas off. A script needs to give only the point. Adding a parameter at the
    // end of the method would shift these values, so the list must change with it.
    ClassDB::bind_method("intersect_point", &Physics2DDirectSpaceState::_intersect_point, 32, Array(),
                         default_mask, true, false);
    ClassDB::bind_method("intersect_point_on_canvas", &Physics2DDirectSpaceState::_intersect_point_on_canvas, 32,
                         Array(), default_mask, true, false);
    // There is no leading 32 as in the point queries, since a ray reports one hit. The four
    // defaults cover exclusions, mask, bodies and areas, leaving the two end points required.
    ClassDB::bind_method("intersect_ray", &Physics2DDirectSpaceState::_intersect_ray, Array(), default_mask, true,
                         false);
    ClassDB::bind_method("intersect_shape", &Physics2DDirectSpaceState::_intersect_shape, 32);
    ClassDB::bind_method("cast_motion", &Physics2DDirectSpaceState::_cast_motion);
    ClassDB::bind_method("collide_shape", &Physics2DDirectSpaceState::_collide_shape, 32);
    ClassDB::bind_method("get_rest_info", &Physics2DDirectSpaceState::_get_rest_info);
}

// -- Physics2DDirectBodyState -------------------------------------------------------------------------

Object *Physics2DDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
    // An id of 0 means no object, and the lookup is skipped. Otherwise the object is looked up by
    // id at each call, so the pointer is not one remembered from when the contact was recorded.
    const ObjectID id = get_contact_collider_id(p_contact_idx);
    return id ? ObjectDB::get_instance(id) : nullptr;
}

// Applies one step of gravity and damping to the velocities, using only the getters and setters of
// this interface. Gravity is added before damping, so this step's gravity is damped as well: with
// step 0.1, gravity 10, damping 1 and a speed of 5 along gravity, the speed becomes 6 and then 6 *
// 0.9 = 5.4. The angular velocity is only damped; no torque is added here.
void Physics2DDirectBodyState::integrate_forces() {
    const float step = get_step();
    Vector2 lv = get_linear_velocity();
    lv += get_total_gravity() * step;
    float av = get_angular_velocity();
    // The factor is held at 0 or above. With step 0.1 and damping 20 it would be 1 - 2 = -1, which
    // would reverse the velocity each step; the limit brings the body to rest instead.
    const float linear_damp = MAX(0.0f, 1.0f - step * get_total_linear_damp());
    const float angular_damp = MAX(0.0f, 1.0f - step * get_total_angular_damp());
    lv *= linear_damp;
    av *= angular_damp;
    set_linear_velocity(lv);
    set_angular_velocity(av);
}

void Physics2DDirectBodyState::_bind_methods() {
    // A short alias for the binding list only. It does not appear in the script interface.
    typedef Physics2DDirectBodyState S;
    ClassDB::bind_method("get_total_gravity", &S::get_total_gravity);
    ClassDB::bind_method("get_total_linear_damp", &S::get_total_linear_damp);
    ClassDB::bind_method("get_total_angular_damp", &S::get_total_angular_damp);
    ClassDB::bind_method("get_inverse_mass", &S::get_inverse_mass);
    ClassDB::bind_method("get_inverse_inertia", &S::get_inverse_inertia);
    ClassDB::bind_method("set_linear_velocity", &S::set_linear_velocity);
    ClassDB::bind_method("get_linear_velocity", &S::get_linear_velocity);
    ClassDB::bind_method("set_angular_velocity", &S::set_angular_velocity);
    ClassDB::bind_method("get_angular_velocity", &S::get_angular_velocity);
    ClassDB::bind_method("set_transform", &S::set_transform);
    ClassDB::bind_method("get_transform", &S::get_transform);
    ClassDB::bind_method("get_velocity_at_local_position", &S::get_velocity_at_local_position);
    ClassDB::bind_method("add_central_force", &S::add_central_force);
    ClassDB::bind_method("add_force", &S::add_force);
    ClassDB::bind_method("add_torque", &S::add_torque);
    ClassDB::bind_method("apply_central_impulse", &S::apply_central_impulse);
    ClassDB::bind_method("apply_torque_impulse", &S::apply_torque_impulse);
    ClassDB::bind_method("apply_impulse", &S::apply_impulse);
    ClassDB::bind_method("set_sleep_state", &S::set_sleep_state);
    ClassDB::bind_method("is_sleeping", &S::is_sleeping);
    ClassDB::bind_method("get_contact_count", &S::get_contact_count);
    ClassDB::bind_method("get_contact_local_position", &S::get_contact_local_position);
    ClassDB::bind_method("get_contact_local_normal", &S::get_contact_local_normal);
    ClassDB::bind_method("get_contact_local_shape", &S::get_contact_local_shape);
    ClassDB::bind_method("get_contact_collider", &S::get_contact_collider);
    ClassDB::bind_method("get_contact_collider_position", &S::get_contact_collider_position);
    ClassDB::bind_method("get_contact_collider_id", &S::get_contact_collider_id);
    ClassDB::bind_method("get_contact_collider_object", &S::get_contact_collider_object);
    ClassDB::bind_method("get_contact_collider_shape", &S::get_contact_collider_shape);
    ClassDB::bind_method("get_contact_collider_shape_metadata", &S::get_contact_collider_shape_metadata);
    ClassDB::bind_method("get_contact_collider_velocity_at_position", &S::get_contact_collider_velocity_at_position);
    ClassDB::bind_method("get_step", &S::get_step);
    // Lets a script run the same gravity and damping step itself. Each call applies a full step to
    // the current velocities, so calling it twice in one step adds gravity twice and damps twice.
    ClassDB::bind_method("integrate_forces", &S::integrate_forces);
    ClassDB::bind_method("get_space_state", &S::get_space_state);

    const StringName cls = get_class_static();
    // The properties from here to total_gravity name no setter, so scripts can only read them. The
    // four after them name both a setter and a getter.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "step"), "", "get_step");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inverse_mass"), "", "get_inverse_mass");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "inverse_inertia"), "", "get_inverse_inertia");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_angular_damp"), "", "get_total_angular_damp");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "total_linear_damp"), "", "get_total_linear_damp");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "total_gravity"), "", "get_total_gravity");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "angular_velocity"), "set_angular_velocity",
                          "get_angular_velocity");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "linear_velocity"), "set_linear_velocity",
                          "get_linear_velocity");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "sleeping"), "set_sleep_state", "is_sleeping");
    ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM2D, "transform"), "set_transform", "get_transform");
}

// -- Physics2DTestMotionResult ------------------------------------------------------------------------

Object *Physics2DTestMotionResult::get_collider() const {
    // The stored result holds an id rather than a pointer, and the object is looked up when asked
    // for. An id of 0 gives null without a lookup.
    return result.collider_id ? ObjectDB::get_instance(result.collider_id) : nullptr;
}

void Physics2DTestMotionResult::_bind_methods() {
    typedef Physics2DTestMotionResult R;
    ClassDB::bind_method("get_motion", &R::get_motion);
    ClassDB::bind_method("get_motion_remainder", &R::get_motion_remainder);
    ClassDB::bind_method("get_collision_point", &R::get_collision_point);
    ClassDB::bind_method("get_collision_normal", &R::get_collision_normal);
    ClassDB::bind_method("get_collider_velocity", &R::get_collider_velocity);
    ClassDB::bind_method("get_collider_id", &R::get_collider_id);
    ClassDB::bind_method("get_collider_rid", &R::get_collider_rid);
    ClassDB::bind_method("get_collider", &R::get_collider);
    ClassDB::bind_method("get_collider_shape", &R::get_collider_shape);
    ClassDB::bind_method("get_collision_depth", &R::get_collision_depth);
    ClassDB::bind_method("get_collision_safe_fraction", &R::get_collision_safe_fraction);
    ClassDB::bind_method("get_collision_unsafe_fraction", &R::get_collision_unsafe_fraction);

    // None of these properties names a setter: the record is filled by a motion test, and scripts
    // only read it.
    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion"), "", "get_motion");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "motion_remainder"), "", "get_motion_remainder");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "collision_point"), "", "get_collision_point");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "collision_normal"), "", "get_collision_normal");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR2, "collider_velocity"), "", "get_collider_velocity");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collider_id", (PropertyHint)25), "", "get_collider_id");
    ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "collider_rid"), "", "get_collider_rid");
    ClassDB::add_property(cls, PropertyInfo(Variant::OBJECT, "collider"), "", "get_collider");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collider_shape"), "", "get_collider_shape");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "collision_depth"), "", "get_collision_depth");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "collision_safe_fraction"), "",
                          "get_collision_safe_fraction");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "collision_unsafe_fraction"), "",
                          "get_collision_unsafe_fraction");
}

// -- Physics2DServer ----------------------------------------------------------------------------------

Physics2DServer *Physics2DServer::singleton = nullptr;

// Script form of body_test_motion: it turns the optional result object into a record pointer and
// the Array into an RID set, and returns the typed call's answer unchanged.
bool Physics2DServer::_body_test_motion(RID p_body, const Transform2D &p_from, const Vector2 &p_motion,
                                        bool p_infinite_inertia, float p_margin,
                                        const Ref<Physics2DTestMotionResult> &p_result,
                                        bool p_exclude_raycast_shapes, const Array &p_exclude) {
    // Without a result object the record pointer is null, so an implementation of body_test_motion
    // has to accept null. With one, the pointer leads into the object itself, so the values appear
    // there without copying, and reusing the object for another test lets that test write to the
    // same record.
    MotionResult *record = p_result.is_valid() ? p_result->get_motion_result() : nullptr;
    return body_test_motion(p_body, p_from, p_motion, p_infinite_inertia, p_margin, record,
                            p_exclude_raycast_shapes, exclusion_set(p_exclude));
}

void Physics2DServer::_bind_methods() {
    // The alias keeps the list short. The list is grouped by shapes, spaces, areas, bodies, joints
    // and then server-wide calls; in most lines the script name repeats the C++ name, so the
    // exceptions deserve attention when renaming.
    typedef Physics2DServer P;
    ClassDB::bind_method("line_shape_create", &P::line_shape_create);
    ClassDB::bind_method("ray_shape_create", &P::ray_shape_create);
    ClassDB::bind_method("segment_shape_create", &P::segment_shape_create);
    ClassDB::bind_method("circle_shape_create", &P::circle_shape_create);
    ClassDB::bind_method("rectangle_shape_create", &P::rectangle_shape_create);
    ClassDB::bind_method("capsule_shape_create", &P::capsule_shape_create);
    ClassDB::bind_method("convex_polygon_shape_create", &P::convex_polygon_shape_create);
    ClassDB::bind_method("concave_polygon_shape_create", &P::concave_polygon_shape_create);
    ClassDB::bind_method("shape_set_data", &P::shape_set_data);
    ClassDB::bind_method("shape_get_type", &P::shape_get_type);
    ClassDB::bind_method("shape_get_data", &P::shape_get_data);

    ClassDB::bind_method("space_create", &P::space_create);
    ClassDB::bind_method("space_set_active", &P::space_set_active);
    ClassDB::bind_method("space_is_active", &P::space_is_active);
    ClassDB::bind_method("space_set_param", &P::space_set_param);
    ClassDB::bind_method("space_get_param", &P::space_get_param);
    ClassDB::bind_method("space_get_direct_state", &P::space_get_direct_state);

    ClassDB::bind_method("area_create", &P::area_create);
    ClassDB::bind_method("area_set_space", &P::area_set_space);
    ClassDB::bind_method("area_get_space", &P::area_get_space);
    ClassDB::bind_method("area_set_space_override_mode", &P::area_set_space_override_mode);
    ClassDB::bind_method("area_get_space_override_mode", &P::area_get_space_override_mode);
    // The last two parameters may be left out, giving an identity transform and false.
    // body_add_shape below has the same defaults, so areas and bodies behave alike when a script
    // passes only the owner and the shape.
    ClassDB::bind_method("area_add_shape", &P::area_add_shape, Transform2D(), false);
    ClassDB::bind_method("area_set_shape", &P::area_set_shape);
    ClassDB::bind_method("area_set_shape_transform", &P::area_set_shape_transform);
    ClassDB::bind_method("area_get_shape_count", &P::area_get_shape_count);
    ClassDB::bind_method("area_get_shape", &P::area_get_shape);
    ClassDB::bind_method("area_get_shape_transform", &P::area_get_shape_transform);
    ClassDB::bind_method("area_remove_shape", &P::area_remove_shape);
    ClassDB::bind_method("area_clear_shapes", &P::area_clear_shapes);
    ClassDB::bind_method("area_set_shape_disabled", &P::area_set_shape_disabled);
    ClassDB::bind_method("area_attach_object_instance_id", &P::area_attach_object_instance_id);
    ClassDB::bind_method("area_get_object_instance_id", &P::area_get_object_instance_id);
    ClassDB::bind_method("area_attach_canvas_instance_id", &P::area_attach_canvas_instance_id);
    ClassDB::bind_method("area_get_canvas_instance_id", &P::area_get_canvas_instance_id);
    ClassDB::bind_method("area_set_param", &P::area_set_param);
    ClassDB::bind_method("area_set_transform", &P::area_set_transform);
    ClassDB::bind_method("area_get_param", &P::area_get_param);
    ClassDB::bind_method("area_get_transform", &P::area_get_transform);
    ClassDB::bind_method("area_set_collision_mask", &P::area_set_collision_mask);
    ClassDB::bind_method("area_set_collision_layer", &P::area_set_collision_layer);
    ClassDB::bind_method("area_set_monitorable", &P::area_set_monitorable);
    ClassDB::bind_method("area_set_monitor_callback", &P::area_set_monitor_callback);
    ClassDB::bind_method("area_set_area_monitor_callback", &P::area_set_area_monitor_callback);

    ClassDB::bind_method("body_create", &P::body_create);
    ClassDB::bind_method("body_set_space", &P::body_set_space);
    ClassDB::bind_method("body_get_space", &P::body_get_space);
    ClassDB::bind_method("body_set_mode", &P::body_set_mode);
    ClassDB::bind_method("body_get_mode", &P::body_get_mode);
    ClassDB::bind_method("body_add_shape", &P::body_add_shape, Transform2D(), false);
    ClassDB::bind_method("body_set_shape", &P::body_set_shape);
    ClassDB::bind_method("body_set_shape_transform", &P::body_set_shape_transform);
    ClassDB::bind_method("body_set_shape_metadata", &P::body_set_shape_metadata);
    ClassDB::bind_method("body_get_shape_count", &P::body_get_shape_count);
    ClassDB::bind_method("body_get_shape", &P::body_get_shape);
    ClassDB::bind_method("body_get_shape_transform", &P::body_get_shape_transform);
    ClassDB::bind_method("body_get_shape_metadata", &P::body_get_shape_metadata);
    ClassDB::bind_method("body_set_shape_disabled", &P::body_set_shape_disabled);
    ClassDB::bind_method("body_set_shape_as_one_way_collision", &P::body_set_shape_as_one_way_collision);
    ClassDB::bind_method("body_remove_shape", &P::body_remove_shape);
    ClassDB::bind_method("body_clear_shapes", &P::body_clear_shapes);
    ClassDB::bind_method("body_attach_object_instance_id", &P::body_attach_object_instance_id);
    ClassDB::bind_method("body_get_object_instance_id", &P::body_get_object_instance_id);
    ClassDB::bind_method("body_attach_canvas_instance_id", &P::body_attach_canvas_instance_id);
    ClassDB::bind_method("body_get_canvas_instance_id", &P::body_get_canvas_instance_id);
    ClassDB::bind_method("body_set_continuous_collision_detection_mode",
                         &P::body_set_continuous_collision_detection_mode);
    ClassDB::bind_method("body_get_continuous_collision_detection_mode",
                         &P::body_get_continuous_collision_detection_mode);
    ClassDB::bind_method("body_set_collision_layer", &P::body_set_collision_layer);
    ClassDB::bind_method("body_get_collision_layer", &P::body_get_collision_layer);
    ClassDB::bind_method("body_set_collision_mask", &P::body_set_collision_mask);
    ClassDB::bind_method("body_get_collision_mask", &P::body_get_collision_mask);
    ClassDB::bind_method("body_set_param", &P::body_set_param);
    ClassDB::bind_method("body_get_param", &P::body_get_param);
    ClassDB::bind_method("body_set_state", &P::body_set_state);
    ClassDB::bind_method("body_get_state", &P::body_get_state);
    ClassDB::bind_method("body_add_central_force", &P::body_add_central_force);
    ClassDB::bind_method("body_add_force", &P::body_add_force);
    ClassDB::bind_method("body_add_torque", &P::body_add_torque);
    ClassDB::bind_method("body_apply_central_impulse", &P::body_apply_central_impulse);
    ClassDB::bind_method("body_apply_torque_impulse", &P::body_apply_torque_impulse);
    ClassDB::bind_method("body_apply_impulse", &P::body_apply_impulse);
    ClassDB::bind_method("body_set_axis_velocity", &P::body_set_axis_velocity);
    ClassDB::bind_method("body_add_collision_exception", &P::body_add_collision_exception);
    ClassDB::bind_method("body_remove_collision_exception", &P::body_remove_collision_exception);
    ClassDB::bind_method("body_set_max_contacts_reported", &P::body_set_max_contacts_reported);
    ClassDB::bind_method("body_get_max_contacts_reported", &P::body_get_max_contacts_reported);
    ClassDB::bind_method("body_set_omit_force_integration", &P::body_set_omit_force_integration);
    ClassDB::bind_method("body_is_omitting_force_integration", &P::body_is_omitting_force_integration);
    ClassDB::bind_method("body_set_force_integration_callback", &P::body_set_force_integration_callback,
                         Variant());
    // Bound to the wrapper, not to body_test_motion itself. The defaults fill the last four
    // parameters: margin 0.08, no result object, raycast shapes excluded, no further exclusions.
    // The body, starting transform, motion and infinite-inertia flag have to be given.
    ClassDB::bind_method("body_test_motion", &P::_body_test_motion, 0.08f, Variant(), true, Array());
    ClassDB::bind_method("body_get_direct_state", &P::body_get_direct_state);

    ClassDB::bind_method("joint_set_param", &P::joint_set_param);
    ClassDB::bind_method("joint_get_param", &P::joint_get_param);
    ClassDB::bind_method("pin_joint_create", &P::pin_joint_create, RID());
    // Two trailing RIDs may be omitted here, against one for the pin and spring joints. An omitted
    // one arrives as the empty RID.
    ClassDB::bind_method("groove_joint_create", &P::groove_joint_create, RID(), RID());
    ClassDB::bind_method("damped_spring_joint_create", &P::damped_spring_joint_create, RID());
    // The script names of the two parameter calls say string while the creation call above says
    // spring. Scripts look methods up by these exact spellings, so making them match would break
    // existing calls.
    ClassDB::bind_method("damped_string_joint_set_param", &P::damped_string_joint_set_param);
    ClassDB::bind_method("damped_string_joint_get_param", &P::damped_string_joint_get_param);
    ClassDB::bind_method("joint_get_type", &P::joint_get_type);

    // The script name differs from the C++ method name, free, so a search for callers has to cover
    // both names.
    ClassDB::bind_method("free_rid", &P::free);
    ClassDB::bind_method("set_active", &P::set_active);
    ClassDB::bind_method("set_collision_iterations", &P::set_collision_iterations);
    ClassDB::bind_method("get_process_info", &P::get_process_info);

    const StringName cls = get_class_static();
    const StringName none;
// The macro uses each enumerator twice, as text and as value: SHAPE_LINE is bound under the name
// "SHAPE_LINE" with the number of SHAPE_LINE. Renaming an enumerator therefore renames the script
// constant, and reordering the enum changes the number scripts get. It relies on the local names
// cls and none, so it is undefined again at the end of this function.
#define BIND_PHYSICS_2D_CONSTANT(m_constant) ClassDB::bind_integer_constant(cls, none, #m_constant, m_constant)
    BIND_PHYSICS_2D_CONSTANT(SPACE_PARAM_CONTACT_RECYCLE_RADIUS);
    BIND_PHYSICS_2D_CONSTANT(SPACE_PARAM_CONTACT_MAX_SEPARATION);
    BIND_PHYSICS_2D_CONSTANT(SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);
    BIND_PHYSICS_2D_CONSTANT(SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD);
    BIND_PHYSICS_2D_CONSTANT(SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD);
    BIND_PHYSICS_2D_CONSTANT(SPACE_PARAM_BODY_TIME_TO_SLEEP);
    BIND_PHYSICS_2D_CONSTANT(SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS);

    BIND_PHYSICS_2D_CONSTANT(SHAPE_LINE);
    BIND_PHYSICS_2D_CONSTANT(SHAPE_RAY);
    BIND_PHYSICS_2D_CONSTANT(SHAPE_SEGMENT);
    BIND_PHYSICS_2D_CONSTANT(SHAPE_CIRCLE);
    BIND_PHYSICS_2D_CONSTANT(SHAPE_RECTANGLE);
    BIND_PHYSICS_2D_CONSTANT(SHAPE_CAPSULE);
    BIND_PHYSICS_2D_CONSTANT(SHAPE_CONVEX_POLYGON);
    BIND_PHYSICS_2D_CONSTANT(SHAPE_CONCAVE_POLYGON);
    // Available to scripts as a constant, although none of the creation methods bound above makes
    // a shape of this kind.
    BIND_PHYSICS_2D_CONSTANT(SHAPE_CUSTOM);

    BIND_PHYSICS_2D_CONSTANT(AREA_PARAM_GRAVITY);
    BIND_PHYSICS_2D_CONSTANT(AREA_PARAM_GRAVITY_VECTOR);
    BIND_PHYSICS_2D_CONSTANT(AREA_PARAM_GRAVITY_IS_POINT);
    BIND_PHYSICS_2D_CONSTANT(AREA_PARAM_GRAVITY_DISTANCE_SCALE);
    BIND_PHYSICS_2D_CONSTANT(AREA_PARAM_GRAVITY_POINT_ATTENUATION);
    BIND_PHYSICS_2D_CONSTANT(AREA_PARAM_LINEAR_DAMP);
    BIND_PHYSICS_2D_CONSTANT(AREA_PARAM_ANGULAR_DAMP);
    BIND_PHYSICS_2D_CONSTANT(AREA_PARAM_PRIORITY);

    BIND_PHYSICS_2D_CONSTANT(AREA_SPACE_OVERRIDE_DISABLED);
    BIND_PHYSICS_2D_CONSTANT(AREA_SPACE_OVERRIDE_COMBINE);
    BIND_PHYSICS_2D_CONSTANT(AREA_SPACE_OVERRIDE_COMBINE_REPLACE);
    BIND_PHYSICS_2D_CONSTANT(AREA_SPACE_OVERRIDE_REPLACE);
    BIND_PHYSICS_2D_CONSTANT(AREA_SPACE_OVERRIDE_REPLACE_COMBINE);

    BIND_PHYSICS_2D_CONSTANT(BODY_MODE_STATIC);
    BIND_PHYSICS_2D_CONSTANT(BODY_MODE_KINEMATIC);
    BIND_PHYSICS_2D_CONSTANT(BODY_MODE_RIGID);
    BIND_PHYSICS_2D_CONSTANT(BODY_MODE_CHARACTER);

    BIND_PHYSICS_2D_CONSTANT(BODY_PARAM_BOUNCE);
    BIND_PHYSICS_2D_CONSTANT(BODY_PARAM_FRICTION);
    BIND_PHYSICS_2D_CONSTANT(BODY_PARAM_MASS);
    BIND_PHYSICS_2D_CONSTANT(BODY_PARAM_INERTIA);
    BIND_PHYSICS_2D_CONSTANT(BODY_PARAM_GRAVITY_SCALE);
    BIND_PHYSICS_2D_CONSTANT(BODY_PARAM_LINEAR_DAMP);
    BIND_PHYSICS_2D_CONSTANT(BODY_PARAM_ANGULAR_DAMP);
    BIND_PHYSICS_2D_CONSTANT(BODY_PARAM_MAX);

    BIND_PHYSICS_2D_CONSTANT(BODY_STATE_TRANSFORM);
    BIND_PHYSICS_2D_CONSTANT(BODY_STATE_LINEAR_VELOCITY);
    BIND_PHYSICS_2D_CONSTANT(BODY_STATE_ANGULAR_VELOCITY);
    BIND_PHYSICS_2D_CONSTANT(BODY_STATE_SLEEPING);
    BIND_PHYSICS_2D_CONSTANT(BODY_STATE_CAN_SLEEP);

    BIND_PHYSICS_2D_CONSTANT(JOINT_PIN);
    BIND_PHYSICS_2D_CONSTANT(JOINT_GROOVE);
    BIND_PHYSICS_2D_CONSTANT(JOINT_DAMPED_SPRING);

    BIND_PHYSICS_2D_CONSTANT(JOINT_PARAM_BIAS);
    BIND_PHYSICS_2D_CONSTANT(JOINT_PARAM_MAX_BIAS);
    BIND_PHYSICS_2D_CONSTANT(JOINT_PARAM_MAX_FORCE);

    // A separate group from the joint parameters just above, bound under its own prefix. As plain
    // integers, values of the two groups can coincide, so scripts should pair each constant with
    // the call meant for it.
    BIND_PHYSICS_2D_CONSTANT(DAMPED_STRING_REST_LENGTH);
    BIND_PHYSICS_2D_CONSTANT(DAMPED_STRING_STIFFNESS);
    BIND_PHYSICS_2D_CONSTANT(DAMPED_STRING_DAMPING);

    BIND_PHYSICS_2D_CONSTANT(CCD_MODE_DISABLED);
    BIND_PHYSICS_2D_CONSTANT(CCD_MODE_CAST_RAY);
    BIND_PHYSICS_2D_CONSTANT(CCD_MODE_CAST_SHAPE);

    BIND_PHYSICS_2D_CONSTANT(AREA_BODY_ADDED);
    BIND_PHYSICS_2D_CONSTANT(AREA_BODY_REMOVED);

    BIND_PHYSICS_2D_CONSTANT(INFO_ACTIVE_OBJECTS);
    BIND_PHYSICS_2D_CONSTANT(INFO_COLLISION_PAIRS);
    BIND_PHYSICS_2D_CONSTANT(INFO_ISLAND_COUNT);
#undef BIND_PHYSICS_2D_CONSTANT
}

Physics2DServer::Physics2DServer() {
    // The server built last becomes the shared one, without a check for an earlier one. The
    // pointer is set in the base constructor, before a derived class's own constructor body runs,
    // so code reached through it at that time may meet a server that is not fully built.
    singleton = this;
}

Physics2DServer::~Physics2DServer() {
    // Only the server that is currently shared clears the pointer. If A and then B are built,
    // destroying A leaves the pointer on B; destroying B sets it to null even if A still exists,
    // since A is not restored.
    if (singleton == this) {
        singleton = nullptr;
    }
}

// The key is kept in one static member so that its users share one spelling. A value stored under
// this key would no longer be found if the text changed. Other static initialisers should not read
// it, because the language does not fix the order of such objects between source files.
const String Physics2DServerManager::setting_property_name = "physics/2d/physics_engine";
