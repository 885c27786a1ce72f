/*
 * Measures once per physics frame how far the arm can reach and puts the Spatial children at that
 * point. Entering the tree turns on internal physics processing, whose notification runs
 * _process_spring; leaving the tree turns it off. The measured length stays in
 * current_spring_length, where get_hit_length reads it until the next sweep. Setters only store
 * values, so a change shows at the next physics frame.
 */
#include "scene/3d/spring_arm.h"

#include "core/object/class_db.h"
#include "scene/resources/world.h"
#include "servers/physics_server.h"

void SpringArm::_process_spring() {
    Ref<World> world = get_world();
    ERR_FAIL_COND(world.is_null());
    PhysicsDirectSpaceState *space_state = PhysicsServer::get_singleton()->space_get_direct_state(world->get_space());
    ERR_FAIL_COND(!space_state);

    const Transform global_transform = get_global_transform();
    // Column 2 of the basis, not normalised: a scale along Z lengthens the arm.
    const Vector3 direction = global_transform.basis.xform(Vector3(0, 0, 1));
    const Vector3 motion = direction * spring_length;

    if (shape.is_valid()) {
        // Both fractions start at 1, so a cast that leaves them untouched means a free arm of full
        // length. A length of 4 with a safe fraction of 0.25 gives 1.
        float safe_fraction = 1;
        float unsafe_fraction = 1;
        // The margin does not apply here: the swept shape stops where it can safely go.
        (void)space_state->cast_motion(shape->get_rid(), global_transform, motion, 0, safe_fraction, unsafe_fraction,
                                       excluded_objects, mask, true, false);
        current_spring_length = spring_length * safe_fraction;
    } else {
        PhysicsDirectSpaceState::RayResult result;
        if (space_state->intersect_ray(global_transform.origin, global_transform.origin + motion, result,
                                       excluded_objects, mask, true, false, false)) {
            // The share of the arm's world length left before the hit, less the margin: measured
            // against |motion|, not spring_length, so that a scaled arm stops its children at the
            // hit (not at scale × distance, past the wall) and a negative arm keeps them behind.
            const float world_length = motion.length();
            const float distance = (result.position - global_transform.origin).length();
            // With a Z scale of 2, a length of 3 and a margin of 0.01, the arm is 6 long in the
            // world; a hit at 4 gives 3 * 3.99 / 6 = 1.995, which direction stretches back to
            // 3.99. A zero length or zero Z scale would divide by zero, hence the test.
            current_spring_length = world_length > 0 ? spring_length * (distance - margin) / world_length : 0;
        } else {
            current_spring_length = spring_length;
        }
    }

    Transform child_transform;
    // The origin is the same for all children, while the basis is filled in per child below.
    // direction still carries the Z scale, which is why the length here has to be in the arm's own
    // units.
    child_transform.origin = global_transform.origin + direction * current_spring_length;
    for (int i = get_child_count() - 1; i >= 0; i--) {
        // Children that are not Spatial have no transform and are passed over.
        Spatial *child = Object::cast_to<Spatial>(get_child(i));
        if (!child) {
            continue;
        }
        child_transform.basis = child->get_global_transform().basis;
        // Setting the global transform makes the child's local offset from the arm irrelevant: it
        // is overwritten at each sweep, so an offset has to sit on a node below the child.
        child->set_global_transform(child_transform);
    }
}

void SpringArm::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE:
            set_physics_process_internal(true);
            break;
        case NOTIFICATION_EXIT_TREE:
            set_physics_process_internal(false);
            break;
        case NOTIFICATION_INTERNAL_PHYSICS_PROCESS:
            _process_spring();
            break;
        default:
            break;
    }
}

void SpringArm::_bind_methods() {
    ClassDB::bind_method("get_hit_length", &SpringArm::get_hit_length);
    ClassDB::bind_method("set_length", &SpringArm::set_length);
    ClassDB::bind_method("get_length", &SpringArm::get_length);
    ClassDB::bind_method("set_shape", &SpringArm::set_shape);
    ClassDB::bind_method("get_shape", &SpringArm::get_shape);
    ClassDB::bind_method("add_excluded_object", &SpringArm::add_excluded_object);
    ClassDB::bind_method("remove_excluded_object", &SpringArm::remove_excluded_object);
    ClassDB::bind_method("clear_excluded_objects", &SpringArm::clear_excluded_objects);
    ClassDB::bind_method("set_collision_mask", &SpringArm::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &SpringArm::get_collision_mask);
    ClassDB::bind_method("set_margin", &SpringArm::set_margin);
    ClassDB::bind_method("get_margin", &SpringArm::get_margin);

    const StringName arm = "SpringArm";
    ClassDB::add_property(arm, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    ClassDB::add_property(arm, PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape"),
                          "set_shape", "get_shape");
    // The property is called spring_length although its accessors are set_length and get_length;
    // the measured length has a method only, no property.
    ClassDB::add_property(arm, PropertyInfo(Variant::REAL, "spring_length"), "set_length", "get_length");
    ClassDB::add_property(arm, PropertyInfo(Variant::REAL, "margin"), "set_margin", "get_margin");
}
