/*
 * Implements the layer between scripts and a physics backend: it turns script arguments into the
 * types the C++ queries take, runs the query, and packs the hits into an Array or Dictionary.
 * Shape queries get their settings from a parameters object filled beforehand, while ray and point
 * queries take theirs as arguments. A failed, refused or empty query comes back as an empty
 * container, so scripts test for emptiness. Each class registers its script interface in
 * _bind_methods, where the strings are the public names. The server keeps one global pointer,
 * claimed by the first instance constructed and released when that instance is destroyed.
 */
#include "servers/physics_server.h"

#include "core/error/error_macros.h"
#include "core/io/resource.h"
#include "core/object/class_db.h"

// Sections: direct body state, shape query parameters, direct space state, test-motion result,
// the server and its bindings.

// -- PhysicsDirectBodyState -------------------------------------------------------------------------

Object *PhysicsDirectBodyState::get_contact_collider_object(int p_contact_idx) const {
    // The contact is resolved through its instance id and not through a stored pointer, so a
    // collider that has been deleted since gives null instead of a dangling pointer. An id of zero
    // means there is no object to look up and also gives null, so callers must check the result.
    const ObjectID id = get_contact_collider_id(p_contact_idx);
    return id ? ObjectDB::get_instance(id) : nullptr;
}

// Advances the velocities by one step from gravity and damping alone; it reads no applied forces
// and does not touch the transform. Gravity is added first and the sum is then damped, so the
// gravity of this step is damped as well. With a step of 0.1, a linear damp of 2, a velocity of 10
// and gravity of -10 along the same axis, the result is (10 - 1) * 0.8 = 7.2. The angular velocity
// is only damped.
void PhysicsDirectBodyState::integrate_forces() {
    const float step = get_step();
    Vector3 linear = get_linear_velocity();
    Vector3 angular = get_angular_velocity();
    // The factor stops at zero because a large damp or a long step would otherwise turn the
    // velocity round: a damp of 20 at a step of 0.1 gives 1 - 2 = -1, which is raised to 0 and
    // stops the body dead. There is no upper bound, so a negative damp gives a factor above 1 and
    // speeds the body up.
    const float linear_damp = MAX(0.0f, 1.0f - get_total_linear_damp() * step);
    const float angular_damp = MAX(0.0f, 1.0f - get_total_angular_damp() * step);
    linear += get_total_gravity() * step;
    set_linear_velocity(linear * linear_damp);
    set_angular_velocity(angular * angular_damp);
}

// Publishes the body state to scripts. The strings are what scripts call, so changing one breaks
// existing scripts even when the C++ name stays the same. No call here passes default values, so
// scripts must supply each argument.
void PhysicsDirectBodyState::_bind_methods() {
    ClassDB::bind_method("get_total_gravity", &PhysicsDirectBodyState::get_total_gravity);
    ClassDB::bind_method("get_total_linear_damp", &PhysicsDirectBodyState::get_total_linear_damp);
    ClassDB::bind_method("get_total_angular_damp", &PhysicsDirectBodyState::get_total_angular_damp);
    ClassDB::bind_method("get_center_of_mass", &PhysicsDirectBodyState::get_center_of_mass);
    ClassDB::bind_method("get_principal_inertia_axes", &PhysicsDirectBodyState::get_principal_inertia_axes);
    ClassDB::bind_method("get_inverse_mass", &PhysicsDirectBodyState::get_inverse_mass);
    ClassDB::bind_method("get_inverse_inertia", &PhysicsDirectBodyState::get_inverse_inertia);
    ClassDB::bind_method("set_linear_velocity", &PhysicsDirectBodyState::set_linear_velocity);
    ClassDB::bind_method("get_linear_velocity", &PhysicsDirectBodyState::get_linear_velocity);
    ClassDB::bind_method("set_angular_velocity", &PhysicsDirectBodyState::set_angular_velocity);
    ClassDB::bind_method("get_angular_velocity", &PhysicsDirectBodyState::get_angular_velocity);
    ClassDB::bind_method("set_transform", &PhysicsDirectBodyState::set_transform);
    ClassDB::bind_method("get_transform", &PhysicsDirectBodyState::get_transform);
    ClassDB::bind_method("get_velocity_at_local_position",
                         &PhysicsDirectBodyState::get_velocity_at_local_position);
    ClassDB::bind_method("add_central_force", &PhysicsDirectBodyState::add_central_force);
    ClassDB::bind_method("add_force", &PhysicsDirectBodyState::add_force);
    ClassDB::bind_method("add_torque", &PhysicsDirectBodyState::add_torque);
    ClassDB::bind_method("apply_central_impulse", &PhysicsDirectBodyState::apply_central_impulse);
    ClassDB::bind_method("apply_impulse", &PhysicsDirectBodyState::apply_impulse);
    ClassDB::bind_method("apply_torque_impulse", &PhysicsDirectBodyState::apply_torque_impulse);
    ClassDB::bind_method("set_sleep_state", &PhysicsDirectBodyState::set_sleep_state);
    ClassDB::bind_method("is_sleeping", &PhysicsDirectBodyState::is_sleeping);
    ClassDB::bind_method("get_contact_count", &PhysicsDirectBodyState::get_contact_count);
    ClassDB::bind_method("get_contact_local_position", &PhysicsDirectBodyState::get_contact_local_position);
    ClassDB::bind_method("get_contact_local_normal", &PhysicsDirectBodyState::get_contact_local_normal);
    ClassDB::bind_method("get_contact_impulse", &PhysicsDirectBodyState::get_contact_impulse);
    ClassDB::bind_method("get_contact_local_shape", &PhysicsDirectBodyState::get_contact_local_shape);
    ClassDB::bind_method("get_contact_collider", &PhysicsDirectBodyState::get_contact_collider);
    ClassDB::bind_method("get_contact_collider_position", &PhysicsDirectBodyState::get_contact_collider_position);
    ClassDB::bind_method("get_contact_collider_id", &PhysicsDirectBodyState::get_contact_collider_id);
    ClassDB::bind_method("get_contact_collider_object", &PhysicsDirectBodyState::get_contact_collider_object);
    ClassDB::bind_method("get_contact_collider_shape", &PhysicsDirectBodyState::get_contact_collider_shape);
    ClassDB::bind_method("get_contact_collider_velocity_at_position",
                         &PhysicsDirectBodyState::get_contact_collider_velocity_at_position);
    ClassDB::bind_method("get_step", &PhysicsDirectBodyState::get_step);
    ClassDB::bind_method("integrate_forces", &PhysicsDirectBodyState::integrate_forces);
    ClassDB::bind_method("get_space_state", &PhysicsDirectBodyState::get_space_state);
}

// -- PhysicsShapeQueryParameters ----------------------------------------------------------------------

void PhysicsShapeQueryParameters::set_shape(const Ref<Resource> &p_shape) {
    // A null resource is reported and ignored, which leaves the previously set shape in place.
    // This setter therefore cannot be used to clear the shape.
    ERR_FAIL_COND(p_shape.is_null());
    // Only the RID is taken from the resource, and no reference to it is kept by this method. The
    // caller has to keep the resource alive for as long as the RID is going to be used in queries.
    shape = p_shape->get_rid();
}

// Replaces the whole exclusion set; it does not add to it. Duplicates collapse into one entry, and
// passing an empty array removes all exclusions. Each element goes through the Variant conversion
// to RID, so an element that is neither a RID nor an object standing for one is stored as the
// empty RID.
void PhysicsShapeQueryParameters::set_exclude(const Array &p_exclude) {
    exclude.clear();
    for (int i = 0; i < p_exclude.size(); i++) {
        exclude.insert((RID)p_exclude[i]);
    }
}

// Builds a fresh array from the set on each call, so changing the returned array has no effect on
// the query until it is passed back through set_exclude. The order is that of the set, not the
// order in which the script listed the entries, and duplicates are gone: setting two equal RIDs
// gives back one.
Array PhysicsShapeQueryParameters::get_exclude() const {
    Array ret;
    for (const Set<RID>::Element *e = exclude.front(); e; e = e->next()) {
        // When the array cannot grow, the entries copied so far are returned, so the list can be
        // shorter than the set.
        if (ret.push_back(e->get()) != OK) {
            break;
        }
    }
    return ret;
}

// Registers the accessors first and the properties after them, because add_property refers to its
// setter and getter by their bound names. A renamed accessor has to be changed in both places.
void PhysicsShapeQueryParameters::_bind_methods() {
    ClassDB::bind_method("set_shape", &PhysicsShapeQueryParameters::set_shape);
    ClassDB::bind_method("set_shape_rid", &PhysicsShapeQueryParameters::set_shape_rid);
    ClassDB::bind_method("get_shape_rid", &PhysicsShapeQueryParameters::get_shape_rid);
    ClassDB::bind_method("set_transform", &PhysicsShapeQueryParameters::set_transform);
    ClassDB::bind_method("get_transform", &PhysicsShapeQueryParameters::get_transform);
    ClassDB::bind_method("set_margin", &PhysicsShapeQueryParameters::set_margin);
    ClassDB::bind_method("get_margin", &PhysicsShapeQueryParameters::get_margin);
    ClassDB::bind_method("set_collision_mask", &PhysicsShapeQueryParameters::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &PhysicsShapeQueryParameters::get_collision_mask);
    ClassDB::bind_method("set_exclude", &PhysicsShapeQueryParameters::set_exclude);
    ClassDB::bind_method("get_exclude", &PhysicsShapeQueryParameters::get_exclude);
    ClassDB::bind_method("set_collide_with_bodies", &PhysicsShapeQueryParameters::set_collide_with_bodies);
    ClassDB::bind_method("is_collide_with_bodies_enabled",
                         &PhysicsShapeQueryParameters::is_collide_with_bodies_enabled);
    ClassDB::bind_method("set_collide_with_areas", &PhysicsShapeQueryParameters::set_collide_with_areas);
    ClassDB::bind_method("is_collide_with_areas_enabled", &PhysicsShapeQueryParameters::is_collide_with_areas_enabled);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    // The hint string gives the element type of the array as the number of the Variant type
    // followed by a colon, which lets an editor offer RID entries instead of untyped ones. It is
    // built with itos so that it follows the enum if the numbering changes.
    ClassDB::add_property(cls, PropertyInfo(Variant::ARRAY, "exclude", PROPERTY_HINT_NONE, itos(Variant::_RID) + ":"),
                          "set_exclude", "get_exclude");
    // The range and the 0.01 step are a hint for editors. They do not limit what a script can pass
    // to set_margin.
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "margin", PROPERTY_HINT_RANGE, "0,100,0.01"),
                          "set_margin", "get_margin");
    // The shape is exposed as a property by its RID only. set_shape is a convenience that stores
    // the RID of a resource, and it has no matching getter that could return the resource.
    ClassDB::add_property(cls, PropertyInfo(Variant::_RID, "shape_rid"), "set_shape_rid", "get_shape_rid");
    ClassDB::add_property(cls, PropertyInfo(Variant::TRANSFORM, "transform"), "set_transform", "get_transform");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_bodies"), "set_collide_with_bodies",
                          "is_collide_with_bodies_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "collide_with_areas"), "set_collide_with_areas",
                          "is_collide_with_areas_enabled");
}

// -- PhysicsDirectSpaceState --------------------------------------------------------------------------

namespace {

// A script's list of RIDs (objects stand for their RIDs, anything else for the empty one).
Set<RID> rid_set(const Array &p_rids) {
    // Serves the calls that receive their exclusions as a plain script array: the ray query, the
    // point query and the motion test. Shape queries do not come through here because their
    // parameters object already holds a set. Repeated entries merge, and an empty array gives an
    // empty set.
    Set<RID> set;
    for (int i = 0; i < p_rids.size(); i++) {
        set.insert((RID)p_rids[i]);
    }
    return set;
}

// Turns one hit into the form scripts see. The point and shape queries share it, so their results
// carry the same keys; a key added or renamed here changes both. The ray query builds its own
// dictionary because it also reports a position and a normal.
Dictionary shape_result_dictionary(const PhysicsDirectSpaceState::ShapeResult &p_result) {
    Dictionary d;
    d["rid"] = p_result.rid;
    d["collider_id"] = p_result.collider_id;
    d["collider"] = p_result.collider;
    d["shape"] = p_result.shape;
    return d;
}

// A script's maximum as the size of a result buffer: a negative one is refused, a huge one is
// cut to what a query can return.
bool query_capacity(int p_max_results, int &r_capacity) {
    // A refusal returns before r_capacity is written, so callers must look at the return value
    // first. Zero is accepted without an error: -1 gives an error and false, 0 gives true with a
    // capacity of 0, and a value above QUERY_RESULT_MAX gives true with QUERY_RESULT_MAX. The
    // upper limit also bounds the memory that a script can make a single query allocate.
    ERR_FAIL_COND_V(p_max_results < 0, false);
    r_capacity = MIN(p_max_results, PhysicsDirectSpaceState::QUERY_RESULT_MAX);
    return true;
}

} // namespace

// Runs a single ray query for scripts and reports one hit as a dictionary. A miss gives an empty
// dictionary with no keys at all, so scripts have to test for that before reading position or any
// other key.
Dictionary PhysicsDirectSpaceState::_intersect_ray(const Vector3 &p_from, const Vector3 &p_to,
                                                   const Array &p_exclude, uint32_t p_collision_mask,
                                                   bool p_collide_with_bodies, bool p_collide_with_areas) {
    RayResult result;
    // The exclusion set is a temporary that lives until this call returns, so an implementation
    // must not hold on to it. The final false is fixed here and cannot be chosen by scripts. The
    // contents of result are used only when the call returns true.
    if (!intersect_ray(p_from, p_to, result, rid_set(p_exclude), p_collision_mask, p_collide_with_bodies,
                       p_collide_with_areas, false)) {
        return Dictionary();
    }
    Dictionary d;
    d["position"] = result.position;
    d["normal"] = result.normal;
    d["collider_id"] = result.collider_id;
    d["collider"] = result.collider;
    d["shape"] = result.shape;
    d["rid"] = result.rid;
    return d;
}

// Collects the hits at a point in a local buffer of at most p_max_results entries and converts
// them one by one to dictionaries. With a maximum of 32 and three hits, the buffer holds 32
// entries and the script receives an array of three.
Array PhysicsDirectSpaceState::_intersect_point(const Vector3 &p_point, int p_max_results,
                                                const Array &p_exclude, uint32_t p_collision_mask,
                                                bool p_collide_with_bodies, bool p_collide_with_areas) {
    int capacity = 0;
    // The helper runs first and fills the capacity that the second test reads, so the order of the
    // two matters. A negative maximum ends here with an error and a zero maximum ends here
    // silently; in both cases no query is run and no buffer is allocated.
    if (!query_capacity(p_max_results, capacity) || capacity == 0) {
        return Array();
    }
    LocalVector<ShapeResult> results;
    results.resize(capacity);
    // The query writes through a raw pointer, so the capacity passed must match the size the
    // buffer was just given. The loop below reads the first count entries, which relies on the
    // query returning no more than that capacity.
    const int count = intersect_point(p_point, results.ptr(), capacity, rid_set(p_exclude), p_collision_mask,
                                      p_collide_with_bodies, p_collide_with_areas);
    Array ret;
    for (int i = 0; i < count; i++) {
        if (ret.push_back(shape_result_dictionary(results[i])) != OK) {
            break; // out of memory: what fitted is returned
        }
    }
    return ret;
}

// Does for a shape what _intersect_point does for a point, with the shape, transform, margin,
// exclusions and filters all taken from the parameters object. The object is only read, so a
// script can set it up once and use it for several queries.
Array PhysicsDirectSpaceState::_intersect_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query,
                                                int p_max_results) {
    // A missing parameters object is reported before anything is dereferenced. The other shape
    // queries below open with the same test.
    ERR_FAIL_COND_V(!p_shape_query.is_valid(), Array());
    int capacity = 0;
    if (!query_capacity(p_max_results, capacity) || capacity == 0) {
        return Array();
    }
    LocalVector<ShapeResult> results;
    results.resize(capacity);
    // A plain reference without a count of its own. It stays valid because the caller's Ref keeps
    // the parameters object alive until this method returns.
    const PhysicsShapeQueryParameters &q = *p_shape_query.ptr();
    const int count = intersect_shape(q.get_shape_rid(), q.get_transform(), q.get_margin(), results.ptr(), capacity,
                                      q.get_exclude_set(), q.get_collision_mask(), q.is_collide_with_bodies_enabled(),
                                      q.is_collide_with_areas_enabled());
    Array ret;
    for (int i = 0; i < count; i++) {
        if (ret.push_back(shape_result_dictionary(results[i])) != OK) {
            break; // out of memory: what fitted is returned
        }
    }
    return ret;
}

// Returns either an empty array, when the query fails, or exactly two numbers with the safe value
// first and the unsafe one second. Scripts read them by index, so the order is part of the
// interface.
Array PhysicsDirectSpaceState::_cast_motion(const Ref<PhysicsShapeQueryParameters> &p_shape_query,
                                            const Vector3 &p_motion) {
    ERR_FAIL_COND_V(!p_shape_query.is_valid(), Array());
    // Both values start at 1.0, so if cast_motion succeeds without writing one of them, the script
    // gets 1.0 for it and not an uninitialised number.
    float closest_safe = 1.0f;
    float closest_unsafe = 1.0f;
    const PhysicsShapeQueryParameters &q = *p_shape_query.ptr();
    if (!cast_motion(q.get_shape_rid(), q.get_transform(), p_motion, q.get_margin(), closest_safe, closest_unsafe,
                     q.get_exclude_set(), q.get_collision_mask(), q.is_collide_with_bodies_enabled(),
                     q.is_collide_with_areas_enabled())) {
        return Array();
    }
    Array ret;
    // If either value cannot be stored, the whole result is dropped. A script that finds the array
    // not empty can therefore rely on both entries being there.
    if (ret.push_back(closest_safe) != OK || ret.push_back(closest_unsafe) != OK) {
        return Array();
    }
    return ret;
}

// Returns the contact points as one flat array in which each two neighbouring entries form a pair:
// entries 0 and 1 are the first pair, 2 and 3 the second. p_max_results counts pairs, not points,
// so a maximum of 32 can give up to 64 entries.
Array PhysicsDirectSpaceState::_collide_shape(const Ref<PhysicsShapeQueryParameters> &p_shape_query,
                                              int p_max_results) {
    ERR_FAIL_COND_V(!p_shape_query.is_valid(), Array());
    int pair_capacity = 0;
    if (!query_capacity(p_max_results, pair_capacity) || pair_capacity == 0) {
        return Array();
    }
    // Two points per pair; the capacity handed on is the pairs the buffer really holds.
    LocalVector<Vector3> points;
    // The cast applies before the multiplication, so the doubling is done in unsigned arithmetic,
    // where twice the largest int still fits. A capacity of 32 pairs gives 64 points, and the call
    // below turns the 64 back into 32 pairs.
    points.resize((uint32_t)pair_capacity * 2);
    int pair_count = 0;
    const PhysicsShapeQueryParameters &q = *p_shape_query.ptr();
    if (!collide_shape(q.get_shape_rid(), q.get_transform(), q.get_margin(), points.ptr(), (int)points.size() / 2,
                       pair_count, q.get_exclude_set(), q.get_collision_mask(), q.is_collide_with_bodies_enabled(),
                       q.is_collide_with_areas_enabled())) {
        return Array();
    }
    // Keeps the loop inside the buffer whatever count the query reports. With room for 32 pairs, a
    // reported 40 is cut to 32 and 64 points are read, while a negative count becomes 0 and gives
    // an empty array.
    pair_count = CLAMP(pair_count, 0, (int)points.size() / 2);
    Array ret;
    for (int i = 0; i < pair_count * 2; i++) {
        if (ret.push_back(points[i]) != OK) {
            // Here a failed append discards everything, unlike in the intersect queries, where a
            // shortened list is still usable. A list cut off at this point could end in the middle
            // of a pair.
            return Array();
        }
    }
    return ret;
}

// Reports a single contact for the shape, or an empty dictionary when there is none. Unlike the
// intersect results it has no collider key, so a script that needs the object has to look it up
// from collider_id.
Dictionary PhysicsDirectSpaceState::_get_rest_info(const Ref<PhysicsShapeQueryParameters> &p_shape_query) {
    ERR_FAIL_COND_V(!p_shape_query.is_valid(), Dictionary());
    ShapeRestInfo info;
    const PhysicsShapeQueryParameters &q = *p_shape_query.ptr();
    if (!rest_info(q.get_shape_rid(), q.get_transform(), q.get_margin(), &info, q.get_exclude_set(), q.get_collision_mask(),
                   q.is_collide_with_bodies_enabled(), q.is_collide_with_areas_enabled())) {
        return Dictionary();
    }
    Dictionary d;
    d["point"] = info.point;
    d["normal"] = info.normal;
    d["rid"] = info.rid;
    d["collider_id"] = info.collider_id;
    d["shape"] = info.shape;
    d["linear_velocity"] = info.linear_velocity;
    return d;
}

// Publishes the script-facing wrappers under names without the leading underscore. The values
// after each method pointer are defaults for its last parameters, matched from the right, so
// adding or reordering parameters means changing them too. For intersect_point the five values
// cover everything after the point: at most 32 results, no exclusions, the mask, bodies included
// and areas left out.
void PhysicsDirectSpaceState::_bind_methods() {
    ClassDB::bind_method("intersect_point", &PhysicsDirectSpaceState::_intersect_point, 32, Array(), 0x7FFFFFFF,
                         true, false);
    // Four defaults leave only the two end points required. The mask 0x7FFFFFFF has the low 31
    // bits set and the top bit clear, so something that is only on the layer of the top bit is not
    // matched unless the script passes its own mask.
    ClassDB::bind_method("intersect_ray", &PhysicsDirectSpaceState::_intersect_ray, Array(), 0x7FFFFFFF, true,
                         false);
    // The 32 here and for collide_shape is the default maximum, but it counts hits in this query
    // and point pairs in the other.
    ClassDB::bind_method("intersect_shape", &PhysicsDirectSpaceState::_intersect_shape, 32);
    ClassDB::bind_method("cast_motion", &PhysicsDirectSpaceState::_cast_motion);
    ClassDB::bind_method("collide_shape", &PhysicsDirectSpaceState::_collide_shape, 32);
    ClassDB::bind_method("get_rest_info", &PhysicsDirectSpaceState::_get_rest_info);
}

// -- PhysicsTestMotionResult -------------------------------------------------------------------------

Object *PhysicsTestMotionResult::get_collider() const {
    // Looks the collider up on each call instead of keeping a pointer, since a script can hold
    // this result for longer than the collider exists. The answer is null when nothing was
    // recorded or the object is gone, so it can change from an object to null between two calls on
    // the same result.
    return result.collider_id ? ObjectDB::get_instance(result.collider_id) : nullptr;
}

// Scripts create this object and pass it to body_test_motion, which fills it in, and then read the
// outcome through the methods bound here.
void PhysicsTestMotionResult::_bind_methods() {
    ClassDB::bind_method("get_motion", &PhysicsTestMotionResult::get_motion);
    ClassDB::bind_method("get_motion_remainder", &PhysicsTestMotionResult::get_motion_remainder);
    ClassDB::bind_method("get_collision_point", &PhysicsTestMotionResult::get_collision_point);
    ClassDB::bind_method("get_collision_normal", &PhysicsTestMotionResult::get_collision_normal);
    ClassDB::bind_method("get_collider_velocity", &PhysicsTestMotionResult::get_collider_velocity);
    ClassDB::bind_method("get_collider_id", &PhysicsTestMotionResult::get_collider_id);
    ClassDB::bind_method("get_collider_rid", &PhysicsTestMotionResult::get_collider_rid);
    ClassDB::bind_method("get_collider", &PhysicsTestMotionResult::get_collider);
    ClassDB::bind_method("get_collider_shape", &PhysicsTestMotionResult::get_collider_shape);
    ClassDB::bind_method("get_collision_depth", &PhysicsTestMotionResult::get_collision_depth);
    ClassDB::bind_method("get_collision_safe_fraction", &PhysicsTestMotionResult::get_collision_safe_fraction);
    ClassDB::bind_method("get_collision_unsafe_fraction",
                         &PhysicsTestMotionResult::get_collision_unsafe_fraction);

    // Read-only; the usage is the default one (stored, shown, sent), as for every other class.
    const StringName cls = get_class_static();
    // The empty string in the setter position is what leaves these properties without a way to
    // write them. The getters named here must already be bound, which is why the properties come
    // after the methods.
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "motion"), "", "get_motion");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "motion_remainder"), "", "get_motion_remainder");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "collision_point"), "", "get_collision_point");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "collision_normal"), "", "get_collision_normal");
    ClassDB::add_property(cls, PropertyInfo(Variant::VECTOR3, "collider_velocity"), "", "get_collider_velocity");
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

// -- PhysicsServer -----------------------------------------------------------------------------------

PhysicsServer *PhysicsServer::singleton = nullptr;

// Script entry point for the motion test. It converts the optional result object to a raw pointer
// and the exclusion array to a set, then hands over to body_test_motion and returns its answer
// unchanged.
bool PhysicsServer::_body_test_motion(RID p_body, const Transform &p_from, const Vector3 &p_motion,
                                      bool p_infinite_inertia, const Ref<PhysicsTestMotionResult> &p_result,
                                      bool p_exclude_raycast_shapes, const Array &p_exclude) {
    // Without a result object the pointer is null and the script gets only the boolean, so each
    // implementation of body_test_motion has to accept null. When there is one, its Ref is held by
    // the caller for the whole call, which keeps the pointer valid while the result is written.
    MotionResult *result = p_result.is_valid() ? p_result->get_result_ptr() : nullptr;
    return body_test_motion(p_body, p_from, p_motion, p_infinite_inertia, result, p_exclude_raycast_shapes,
                            rid_set(p_exclude));
}

// Registers the server's script interface in blocks for shapes, spaces, areas, bodies and joints,
// followed by general calls and the enum constants. Most entries bind the C++ method directly;
// body_test_motion goes through a wrapper because its result and exclusion arguments need
// converting.
void PhysicsServer::_bind_methods() {
    ClassDB::bind_method("shape_create", &PhysicsServer::shape_create);
    ClassDB::bind_method("shape_set_data", &PhysicsServer::shape_set_data);
    ClassDB::bind_method("shape_get_type", &PhysicsServer::shape_get_type);
    ClassDB::bind_method("shape_get_data", &PhysicsServer::shape_get_data);

    ClassDB::bind_method("space_create", &PhysicsServer::space_create);
    ClassDB::bind_method("space_set_active", &PhysicsServer::space_set_active);
    ClassDB::bind_method("space_is_active", &PhysicsServer::space_is_active);
    ClassDB::bind_method("space_set_param", &PhysicsServer::space_set_param);
    ClassDB::bind_method("space_get_param", &PhysicsServer::space_get_param);
    ClassDB::bind_method("space_get_direct_state", &PhysicsServer::space_get_direct_state);

    ClassDB::bind_method("area_create", &PhysicsServer::area_create);
    ClassDB::bind_method("area_set_space", &PhysicsServer::area_set_space);
    ClassDB::bind_method("area_get_space", &PhysicsServer::area_get_space);
    ClassDB::bind_method("area_set_space_override_mode", &PhysicsServer::area_set_space_override_mode);
    ClassDB::bind_method("area_get_space_override_mode", &PhysicsServer::area_get_space_override_mode);
    // The two defaults fill the last two parameters, so a script that gives only the area and the
    // shape gets an identity transform and false. body_add_shape below uses the same pair, which
    // keeps the two calls alike.
    ClassDB::bind_method("area_add_shape", &PhysicsServer::area_add_shape, Transform(), false);
    ClassDB::bind_method("area_set_shape", &PhysicsServer::area_set_shape);
    ClassDB::bind_method("area_set_shape_transform", &PhysicsServer::area_set_shape_transform);
    ClassDB::bind_method("area_get_shape_count", &PhysicsServer::area_get_shape_count);
    ClassDB::bind_method("area_get_shape", &PhysicsServer::area_get_shape);
    ClassDB::bind_method("area_get_shape_transform", &PhysicsServer::area_get_shape_transform);
    ClassDB::bind_method("area_remove_shape", &PhysicsServer::area_remove_shape);
    ClassDB::bind_method("area_clear_shapes", &PhysicsServer::area_clear_shapes);
    ClassDB::bind_method("area_set_shape_disabled", &PhysicsServer::area_set_shape_disabled);
    ClassDB::bind_method("area_attach_object_instance_id", &PhysicsServer::area_attach_object_instance_id);
    ClassDB::bind_method("area_get_object_instance_id", &PhysicsServer::area_get_object_instance_id);
    ClassDB::bind_method("area_set_param", &PhysicsServer::area_set_param);
    ClassDB::bind_method("area_set_transform", &PhysicsServer::area_set_transform);
    ClassDB::bind_method("area_get_param", &PhysicsServer::area_get_param);
    ClassDB::bind_method("area_get_transform", &PhysicsServer::area_get_transform);
    ClassDB::bind_method("area_set_collision_mask", &PhysicsServer::area_set_collision_mask);
    ClassDB::bind_method("area_set_collision_layer", &PhysicsServer::area_set_collision_layer);
    ClassDB::bind_method("area_set_monitorable", &PhysicsServer::area_set_monitorable);
    ClassDB::bind_method("area_set_monitor_callback", &PhysicsServer::area_set_monitor_callback);
    ClassDB::bind_method("area_set_area_monitor_callback", &PhysicsServer::area_set_area_monitor_callback);
    ClassDB::bind_method("area_set_ray_pickable", &PhysicsServer::area_set_ray_pickable);
    ClassDB::bind_method("area_is_ray_pickable", &PhysicsServer::area_is_ray_pickable);

    // Both parameters have defaults, so a call without arguments creates a rigid body.
    ClassDB::bind_method("body_create", &PhysicsServer::body_create, BODY_MODE_RIGID, false);
    ClassDB::bind_method("body_set_space", &PhysicsServer::body_set_space);
    ClassDB::bind_method("body_get_space", &PhysicsServer::body_get_space);
    ClassDB::bind_method("body_set_mode", &PhysicsServer::body_set_mode);
    ClassDB::bind_method("body_get_mode", &PhysicsServer::body_get_mode);
    ClassDB::bind_method("body_add_shape", &PhysicsServer::body_add_shape, Transform(), false);
    ClassDB::bind_method("body_set_shape", &PhysicsServer::body_set_shape);
    ClassDB::bind_method("body_set_shape_transform", &PhysicsServer::body_set_shape_transform);
    ClassDB::bind_method("body_get_shape_count", &PhysicsServer::body_get_shape_count);
    ClassDB::bind_method("body_get_shape", &PhysicsServer::body_get_shape);
    ClassDB::bind_method("body_get_shape_transform", &PhysicsServer::body_get_shape_transform);
    ClassDB::bind_method("body_remove_shape", &PhysicsServer::body_remove_shape);
    ClassDB::bind_method("body_clear_shapes", &PhysicsServer::body_clear_shapes);
    ClassDB::bind_method("body_set_shape_disabled", &PhysicsServer::body_set_shape_disabled);
    ClassDB::bind_method("body_attach_object_instance_id", &PhysicsServer::body_attach_object_instance_id);
    ClassDB::bind_method("body_get_object_instance_id", &PhysicsServer::body_get_object_instance_id);
    ClassDB::bind_method("body_set_enable_continuous_collision_detection",
                         &PhysicsServer::body_set_enable_continuous_collision_detection);
    ClassDB::bind_method("body_is_continuous_collision_detection_enabled",
                         &PhysicsServer::body_is_continuous_collision_detection_enabled);
    ClassDB::bind_method("body_set_collision_layer", &PhysicsServer::body_set_collision_layer);
    ClassDB::bind_method("body_get_collision_layer", &PhysicsServer::body_get_collision_layer);
    ClassDB::bind_method("body_set_collision_mask", &PhysicsServer::body_set_collision_mask);
    ClassDB::bind_method("body_get_collision_mask", &PhysicsServer::body_get_collision_mask);
    ClassDB::bind_method("body_set_param", &PhysicsServer::body_set_param);
    ClassDB::bind_method("body_get_param", &PhysicsServer::body_get_param);
    ClassDB::bind_method("body_set_kinematic_safe_margin", &PhysicsServer::body_set_kinematic_safe_margin);
    ClassDB::bind_method("body_get_kinematic_safe_margin", &PhysicsServer::body_get_kinematic_safe_margin);
    ClassDB::bind_method("body_set_state", &PhysicsServer::body_set_state);
    ClassDB::bind_method("body_get_state", &PhysicsServer::body_get_state);
    ClassDB::bind_method("body_add_central_force", &PhysicsServer::body_add_central_force);
    ClassDB::bind_method("body_add_force", &PhysicsServer::body_add_force);
    ClassDB::bind_method("body_add_torque", &PhysicsServer::body_add_torque);
    ClassDB::bind_method("body_apply_central_impulse", &PhysicsServer::body_apply_central_impulse);
    ClassDB::bind_method("body_apply_impulse", &PhysicsServer::body_apply_impulse);
    ClassDB::bind_method("body_apply_torque_impulse", &PhysicsServer::body_apply_torque_impulse);
    ClassDB::bind_method("body_set_axis_velocity", &PhysicsServer::body_set_axis_velocity);
    ClassDB::bind_method("body_set_axis_lock", &PhysicsServer::body_set_axis_lock);
    ClassDB::bind_method("body_is_axis_locked", &PhysicsServer::body_is_axis_locked);
    ClassDB::bind_method("body_add_collision_exception", &PhysicsServer::body_add_collision_exception);
    ClassDB::bind_method("body_remove_collision_exception", &PhysicsServer::body_remove_collision_exception);
    ClassDB::bind_method("body_set_max_contacts_reported", &PhysicsServer::body_set_max_contacts_reported);
    ClassDB::bind_method("body_get_max_contacts_reported", &PhysicsServer::body_get_max_contacts_reported);
    ClassDB::bind_method("body_set_omit_force_integration", &PhysicsServer::body_set_omit_force_integration);
    ClassDB::bind_method("body_is_omitting_force_integration", &PhysicsServer::body_is_omitting_force_integration);
    // The last argument is optional; when it is left out the callback setup receives an empty
    // Variant.
    ClassDB::bind_method("body_set_force_integration_callback", &PhysicsServer::body_set_force_integration_callback,
                         Variant());
    ClassDB::bind_method("body_set_ray_pickable", &PhysicsServer::body_set_ray_pickable);
    ClassDB::bind_method("body_is_ray_pickable", &PhysicsServer::body_is_ray_pickable);
    // Bound to the wrapper under the public name. The first four arguments are required. The
    // defaults cover the other three: an empty Variant that arrives as a null Ref, so no result is
    // written, then true for excluding raycast shapes, then an empty exclusion list.
    ClassDB::bind_method("body_test_motion", &PhysicsServer::_body_test_motion, Variant(), true, Array());
    ClassDB::bind_method("body_get_direct_state", &PhysicsServer::body_get_direct_state);

    // The joint constants are plain integers on the class, in runs between the joint methods.
    const StringName joint_cls = get_class_static();
    const StringName no_enum;
// The macro makes the script name from the C++ enumerator itself, so the two cannot drift apart,
// but renaming an enumerator also renames the constant that scripts use. It is undefined after the
// last run so that it does not leak into the rest of the file.
#define JOINT_CONSTANT(m_name) ClassDB::bind_integer_constant(joint_cls, no_enum, #m_name, m_name)
    JOINT_CONSTANT(JOINT_PIN);
    JOINT_CONSTANT(JOINT_HINGE);
    JOINT_CONSTANT(JOINT_SLIDER);
    JOINT_CONSTANT(JOINT_CONE_TWIST);
    JOINT_CONSTANT(JOINT_6DOF);

    ClassDB::bind_method("joint_create_pin", &PhysicsServer::joint_create_pin);
    ClassDB::bind_method("pin_joint_set_param", &PhysicsServer::pin_joint_set_param);
    ClassDB::bind_method("pin_joint_get_param", &PhysicsServer::pin_joint_get_param);
    ClassDB::bind_method("pin_joint_set_local_a", &PhysicsServer::pin_joint_set_local_a);
    ClassDB::bind_method("pin_joint_get_local_a", &PhysicsServer::pin_joint_get_local_a);
    ClassDB::bind_method("pin_joint_set_local_b", &PhysicsServer::pin_joint_set_local_b);
    ClassDB::bind_method("pin_joint_get_local_b", &PhysicsServer::pin_joint_get_local_b);

    // The position of a run says nothing about which methods it belongs to: this one holds the pin
    // constants, whose methods come before it, and the hinge constants, whose methods follow. As
    // the constants have no enum to group them, the prefix is what tells a script which joint a
    // constant is for.
    JOINT_CONSTANT(PIN_JOINT_BIAS);
    JOINT_CONSTANT(PIN_JOINT_DAMPING);
    JOINT_CONSTANT(PIN_JOINT_IMPULSE_CLAMP);
    JOINT_CONSTANT(HINGE_JOINT_BIAS);
    JOINT_CONSTANT(HINGE_JOINT_LIMIT_UPPER);
    JOINT_CONSTANT(HINGE_JOINT_LIMIT_LOWER);
    JOINT_CONSTANT(HINGE_JOINT_LIMIT_BIAS);
    JOINT_CONSTANT(HINGE_JOINT_LIMIT_SOFTNESS);
    JOINT_CONSTANT(HINGE_JOINT_LIMIT_RELAXATION);
    JOINT_CONSTANT(HINGE_JOINT_MOTOR_TARGET_VELOCITY);
    JOINT_CONSTANT(HINGE_JOINT_MOTOR_MAX_IMPULSE);
    JOINT_CONSTANT(HINGE_JOINT_FLAG_USE_LIMIT);
    JOINT_CONSTANT(HINGE_JOINT_FLAG_ENABLE_MOTOR);

    ClassDB::bind_method("joint_create_hinge", &PhysicsServer::joint_create_hinge);
    ClassDB::bind_method("hinge_joint_set_param", &PhysicsServer::hinge_joint_set_param);
    ClassDB::bind_method("hinge_joint_get_param", &PhysicsServer::hinge_joint_get_param);
    ClassDB::bind_method("hinge_joint_set_flag", &PhysicsServer::hinge_joint_set_flag);
    ClassDB::bind_method("hinge_joint_get_flag", &PhysicsServer::hinge_joint_get_flag);
    ClassDB::bind_method("joint_create_slider", &PhysicsServer::joint_create_slider);
    ClassDB::bind_method("slider_joint_set_param", &PhysicsServer::slider_joint_set_param);
    ClassDB::bind_method("slider_joint_get_param", &PhysicsServer::slider_joint_get_param);

    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_UPPER);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_LOWER);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_SOFTNESS);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_RESTITUTION);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_LIMIT_DAMPING);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_MOTION_SOFTNESS);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_MOTION_RESTITUTION);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_MOTION_DAMPING);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_ORTHOGONAL_SOFTNESS);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_ORTHOGONAL_RESTITUTION);
    JOINT_CONSTANT(SLIDER_JOINT_LINEAR_ORTHOGONAL_DAMPING);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_UPPER);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_LOWER);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_SOFTNESS);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_RESTITUTION);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_LIMIT_DAMPING);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_MOTION_SOFTNESS);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_MOTION_RESTITUTION);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_MOTION_DAMPING);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_ORTHOGONAL_SOFTNESS);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_ORTHOGONAL_RESTITUTION);
    JOINT_CONSTANT(SLIDER_JOINT_ANGULAR_ORTHOGONAL_DAMPING);
    // The only name ending in _MAX among the joint constants. It is visible to scripts like the
    // rest, so removing it would break any script that refers to it.
    JOINT_CONSTANT(SLIDER_JOINT_MAX);

    ClassDB::bind_method("joint_create_cone_twist", &PhysicsServer::joint_create_cone_twist);
    ClassDB::bind_method("cone_twist_joint_set_param", &PhysicsServer::cone_twist_joint_set_param);
    ClassDB::bind_method("cone_twist_joint_get_param", &PhysicsServer::cone_twist_joint_get_param);

    JOINT_CONSTANT(CONE_TWIST_JOINT_SWING_SPAN);
    JOINT_CONSTANT(CONE_TWIST_JOINT_TWIST_SPAN);
    JOINT_CONSTANT(CONE_TWIST_JOINT_BIAS);
    JOINT_CONSTANT(CONE_TWIST_JOINT_SOFTNESS);
    JOINT_CONSTANT(CONE_TWIST_JOINT_RELAXATION);
    // The 6DOF constants follow the cone twist ones in the same run, while the methods that take
    // them are bound further down, after the calls that are common to the joint kinds.
    JOINT_CONSTANT(G6DOF_JOINT_LINEAR_LOWER_LIMIT);
    JOINT_CONSTANT(G6DOF_JOINT_LINEAR_UPPER_LIMIT);
    JOINT_CONSTANT(G6DOF_JOINT_LINEAR_LIMIT_SOFTNESS);
    JOINT_CONSTANT(G6DOF_JOINT_LINEAR_RESTITUTION);
    JOINT_CONSTANT(G6DOF_JOINT_LINEAR_DAMPING);
    JOINT_CONSTANT(G6DOF_JOINT_LINEAR_MOTOR_TARGET_VELOCITY);
    JOINT_CONSTANT(G6DOF_JOINT_LINEAR_MOTOR_FORCE_LIMIT);
    JOINT_CONSTANT(G6DOF_JOINT_ANGULAR_LOWER_LIMIT);
    JOINT_CONSTANT(G6DOF_JOINT_ANGULAR_UPPER_LIMIT);
    JOINT_CONSTANT(G6DOF_JOINT_ANGULAR_LIMIT_SOFTNESS);
    JOINT_CONSTANT(G6DOF_JOINT_ANGULAR_DAMPING);
    JOINT_CONSTANT(G6DOF_JOINT_ANGULAR_RESTITUTION);
    JOINT_CONSTANT(G6DOF_JOINT_ANGULAR_FORCE_LIMIT);
    JOINT_CONSTANT(G6DOF_JOINT_ANGULAR_ERP);
    JOINT_CONSTANT(G6DOF_JOINT_ANGULAR_MOTOR_TARGET_VELOCITY);
    JOINT_CONSTANT(G6DOF_JOINT_ANGULAR_MOTOR_FORCE_LIMIT);
    JOINT_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_LINEAR_LIMIT);
    JOINT_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_ANGULAR_LIMIT);
    JOINT_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_MOTOR);
    JOINT_CONSTANT(G6DOF_JOINT_FLAG_ENABLE_LINEAR_MOTOR);
#undef JOINT_CONSTANT

    ClassDB::bind_method("joint_get_type", &PhysicsServer::joint_get_type);
    ClassDB::bind_method("joint_set_solver_priority", &PhysicsServer::joint_set_solver_priority);
    ClassDB::bind_method("joint_get_solver_priority", &PhysicsServer::joint_get_solver_priority);
    ClassDB::bind_method("joint_create_generic_6dof", &PhysicsServer::joint_create_generic_6dof);
    ClassDB::bind_method("generic_6dof_joint_set_param", &PhysicsServer::generic_6dof_joint_set_param);
    ClassDB::bind_method("generic_6dof_joint_get_param", &PhysicsServer::generic_6dof_joint_get_param);
    ClassDB::bind_method("generic_6dof_joint_set_flag", &PhysicsServer::generic_6dof_joint_set_flag);
    ClassDB::bind_method("generic_6dof_joint_get_flag", &PhysicsServer::generic_6dof_joint_get_flag);

    // The script name differs from the C++ one because free is already the script method that
    // deletes an Object; this one takes the RID of a server resource to release.
    ClassDB::bind_method("free_rid", &PhysicsServer::free);
    ClassDB::bind_method("set_active", &PhysicsServer::set_active);
    ClassDB::bind_method("set_collision_iterations", &PhysicsServer::set_collision_iterations);
    ClassDB::bind_method("get_process_info", &PhysicsServer::get_process_info);

    const StringName cls = get_class_static();
    // Binds a constant under a named enum, in contrast to the joint constants above. The lambda
    // captures cls by reference, which is fine because it is used only inside this function.
    const auto constant = [&cls](const char *p_enum, const char *p_name, int p_value) {
        ClassDB::bind_integer_constant(cls, p_enum, p_name, p_value);
    };
// The constant's name is derived from the enumerator, but the enum name is typed by hand on each
// line. A misspelt enum name would still compile and would file the constant under a separate
// enum, so copy it exactly when adding a value.
#define PHYSICS_CONSTANT(m_enum, m_name) constant(m_enum, #m_name, m_name)
    PHYSICS_CONSTANT("ShapeType", SHAPE_PLANE);
    PHYSICS_CONSTANT("ShapeType", SHAPE_RAY);
    PHYSICS_CONSTANT("ShapeType", SHAPE_SPHERE);
    PHYSICS_CONSTANT("ShapeType", SHAPE_BOX);
    PHYSICS_CONSTANT("ShapeType", SHAPE_CAPSULE);
    PHYSICS_CONSTANT("ShapeType", SHAPE_CYLINDER);
    PHYSICS_CONSTANT("ShapeType", SHAPE_CONVEX_POLYGON);
    PHYSICS_CONSTANT("ShapeType", SHAPE_CONCAVE_POLYGON);
    PHYSICS_CONSTANT("ShapeType", SHAPE_HEIGHTMAP);
    PHYSICS_CONSTANT("ShapeType", SHAPE_CUSTOM);
    PHYSICS_CONSTANT("AreaParameter", AREA_PARAM_GRAVITY);
    PHYSICS_CONSTANT("AreaParameter", AREA_PARAM_GRAVITY_VECTOR);
    PHYSICS_CONSTANT("AreaParameter", AREA_PARAM_GRAVITY_IS_POINT);
    PHYSICS_CONSTANT("AreaParameter", AREA_PARAM_GRAVITY_DISTANCE_SCALE);
    PHYSICS_CONSTANT("AreaParameter", AREA_PARAM_GRAVITY_POINT_ATTENUATION);
    PHYSICS_CONSTANT("AreaParameter", AREA_PARAM_LINEAR_DAMP);
    PHYSICS_CONSTANT("AreaParameter", AREA_PARAM_ANGULAR_DAMP);
    PHYSICS_CONSTANT("AreaParameter", AREA_PARAM_PRIORITY);
    PHYSICS_CONSTANT("AreaSpaceOverrideMode", AREA_SPACE_OVERRIDE_DISABLED);
    PHYSICS_CONSTANT("AreaSpaceOverrideMode", AREA_SPACE_OVERRIDE_COMBINE);
    PHYSICS_CONSTANT("AreaSpaceOverrideMode", AREA_SPACE_OVERRIDE_COMBINE_REPLACE);
    PHYSICS_CONSTANT("AreaSpaceOverrideMode", AREA_SPACE_OVERRIDE_REPLACE);
    PHYSICS_CONSTANT("AreaSpaceOverrideMode", AREA_SPACE_OVERRIDE_REPLACE_COMBINE);
    PHYSICS_CONSTANT("BodyMode", BODY_MODE_STATIC);
    PHYSICS_CONSTANT("BodyMode", BODY_MODE_KINEMATIC);
    PHYSICS_CONSTANT("BodyMode", BODY_MODE_RIGID);
    PHYSICS_CONSTANT("BodyMode", BODY_MODE_CHARACTER);
    PHYSICS_CONSTANT("BodyParameter", BODY_PARAM_BOUNCE);
    PHYSICS_CONSTANT("BodyParameter", BODY_PARAM_FRICTION);
    PHYSICS_CONSTANT("BodyParameter", BODY_PARAM_MASS);
    PHYSICS_CONSTANT("BodyParameter", BODY_PARAM_GRAVITY_SCALE);
    PHYSICS_CONSTANT("BodyParameter", BODY_PARAM_LINEAR_DAMP);
    PHYSICS_CONSTANT("BodyParameter", BODY_PARAM_ANGULAR_DAMP);
    // Bound as a member of BodyParameter like the real parameters, so a script that lists the enum
    // will see it too.
    PHYSICS_CONSTANT("BodyParameter", BODY_PARAM_MAX);
    PHYSICS_CONSTANT("BodyState", BODY_STATE_TRANSFORM);
    PHYSICS_CONSTANT("BodyState", BODY_STATE_LINEAR_VELOCITY);
    PHYSICS_CONSTANT("BodyState", BODY_STATE_ANGULAR_VELOCITY);
    PHYSICS_CONSTANT("BodyState", BODY_STATE_SLEEPING);
    PHYSICS_CONSTANT("BodyState", BODY_STATE_CAN_SLEEP);
    PHYSICS_CONSTANT("AreaBodyStatus", AREA_BODY_ADDED);
    PHYSICS_CONSTANT("AreaBodyStatus", AREA_BODY_REMOVED);
    PHYSICS_CONSTANT("ProcessInfo", INFO_ACTIVE_OBJECTS);
    PHYSICS_CONSTANT("ProcessInfo", INFO_COLLISION_PAIRS);
    PHYSICS_CONSTANT("ProcessInfo", INFO_ISLAND_COUNT);
    PHYSICS_CONSTANT("SpaceParameter", SPACE_PARAM_CONTACT_RECYCLE_RADIUS);
    PHYSICS_CONSTANT("SpaceParameter", SPACE_PARAM_CONTACT_MAX_SEPARATION);
    PHYSICS_CONSTANT("SpaceParameter", SPACE_PARAM_BODY_MAX_ALLOWED_PENETRATION);
    PHYSICS_CONSTANT("SpaceParameter", SPACE_PARAM_BODY_LINEAR_VELOCITY_SLEEP_THRESHOLD);
    PHYSICS_CONSTANT("SpaceParameter", SPACE_PARAM_BODY_ANGULAR_VELOCITY_SLEEP_THRESHOLD);
    PHYSICS_CONSTANT("SpaceParameter", SPACE_PARAM_BODY_TIME_TO_SLEEP);
    PHYSICS_CONSTANT("SpaceParameter", SPACE_PARAM_BODY_ANGULAR_VELOCITY_DAMP_RATIO);
    PHYSICS_CONSTANT("SpaceParameter", SPACE_PARAM_CONSTRAINT_DEFAULT_BIAS);
    PHYSICS_CONSTANT("BodyAxis", BODY_AXIS_LINEAR_X);
    PHYSICS_CONSTANT("BodyAxis", BODY_AXIS_LINEAR_Y);
    PHYSICS_CONSTANT("BodyAxis", BODY_AXIS_LINEAR_Z);
    PHYSICS_CONSTANT("BodyAxis", BODY_AXIS_ANGULAR_X);
    PHYSICS_CONSTANT("BodyAxis", BODY_AXIS_ANGULAR_Y);
    PHYSICS_CONSTANT("BodyAxis", BODY_AXIS_ANGULAR_Z);
#undef PHYSICS_CONSTANT
}

// Registers the first server as the global instance. A second one gets an error and leaves the
// pointer alone, but its construction still completes: the macro only returns from this
// constructor, so the object exists without being reachable through singleton.
PhysicsServer::PhysicsServer() {
    ERR_FAIL_COND(singleton != nullptr);
    // This runs before the constructor body of a derived class, so code there already finds the
    // singleton set, though the derived object is not yet fully built.
    singleton = this;
}

// Clearing the pointer lets a server created later take over as the singleton. A server that was
// refused earlier and is still alive is not promoted, because registration takes place only in the
// constructor.
PhysicsServer::~PhysicsServer() {
    // A second server that was refused the singleton must not clear the first one's.
    if (singleton == this) {
        singleton = nullptr;
    }
}

// Key of the setting that selects the physics engine. Projects store their choice under this text,
// so changing it would make existing choices go unread. The String is built during static
// initialisation, whose order across source files is not fixed, so static initialisers elsewhere
// should not read it.
const String PhysicsServerManager::setting_property_name = "physics/3d/physics_engine";
