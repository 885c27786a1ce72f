/*
 * Feeds one navigation server agent from the parent node, so that other agents can avoid that
 * parent. Tree and parenting notifications pick the parent and the map, they and the two radius
 * setters end in update_agent_radius, and the physics notification sends position and velocity.
 * Map changes are compared against the cached navigation pointer, while a pause takes the agent
 * off its map without touching that pointer.
 */
#include "scene/3d/navigation_obstacle.h"

#include <cmath>

#include "core/object/class_db.h"
#include "scene/3d/collision_shape.h"
#include "scene/3d/navigation.h"
#include "scene/3d/physics_body.h"
#include "servers/navigation_server.h"

// The server exists whenever the engine runs; a node made without one (a tool listing class
// defaults) keeps its values and sends nothing.
static NavigationServer *server() {
    return NavigationServer::get_singleton();
}

// Gives one factor for all axes, because the agent has a single radius. Global scales of 1, 3 and
// 2 give 3. No absolute value is taken, so the result keeps the sign that get_scale reports.
static float largest_scale(const Spatial *p_node) {
    const Vector3 scale = p_node->get_global_transform().basis.get_scale();
    return MAX(scale.x, MAX(scale.y, scale.z));
}

// Common path of the tree entry and the bound setter. An unchanged node sends nothing; a null one
// takes the agent off its map by sending an empty RID.
void NavigationObstacle::_set_navigation(Navigation *p_navigation) {
    if (p_navigation == navigation) {
        return;
    }
    navigation = p_navigation;
    if (server()) {
        server()->agent_set_map(agent, navigation ? navigation->get_rid() : RID());
    }
}

// A failed cast returns before anything changes, so null cannot be used to clear the map. The
// choice lasts until the next tree entry, which searches the ancestors again.
void NavigationObstacle::set_navigation_node(Node *p_navigation) {
    Navigation *nav = Object::cast_to<Navigation>(p_navigation);
    ERR_FAIL_NULL(nav);
    _set_navigation(nav);
}

// Defined here because the header only forward declares Navigation, and the conversion to Node
// needs the full class.
Node *NavigationObstacle::get_navigation() const {
    return navigation;
}

void NavigationObstacle::set_estimate_radius(bool p_estimate_radius) {
    estimate_radius = p_estimate_radius;
    update_agent_radius();
}

// While the estimate is on, the value is only stored: the update then sends a new estimate, and
// this radius comes into use once estimate_radius is turned off.
void NavigationObstacle::set_radius(float p_radius) {
    ERR_FAIL_COND_MSG(p_radius <= 0.0, "Radius must be greater than 0.");
    radius = p_radius;
    update_agent_radius();
}

// Sends the configured radius at any time, but an estimate only while the parent is a Spatial
// inside the tree. Otherwise the agent keeps its last radius until a later notification or setter
// comes here again.
void NavigationObstacle::update_agent_radius() {
    if (!server()) {
        return;
    }
    if (!estimate_radius) {
        server()->agent_set_radius(agent, radius);
        return;
    }
    if (parent_spatial && parent_spatial->is_inside_tree()) {
        server()->agent_set_radius(agent, estimate_agent_radius());
    }
}

// Takes the largest reach among the parent's direct CollisionShape children; deeper ones are not
// looked at. With unit scales, a shape at (0, 3, 4) with an enclosing radius of 1 reaches 5 + 1 =
// 6. Having no usable shape gives 1.
float NavigationObstacle::estimate_agent_radius() const {
    if (!parent_spatial || !parent_spatial->is_inside_tree()) {
        return 1.0f;
    }
    float estimate = 0.0f;
    for (int i = 0; i < parent_spatial->get_child_count(); i++) {
        const CollisionShape *shape_node = Object::cast_to<CollisionShape>(parent_spatial->get_child(i));
        if (!shape_node) {
            continue;
        }
        if (!shape_node->is_inside_tree()) {
            WARN_PRINT("A CollisionShape of the NavigationObstacle parent node was not inside the SceneTree when "
                       "estimating the obstacle radius.\nMove the NavigationObstacle to a child position below any "
                       "CollisionShape node of the parent node so the CollisionShape is already inside the "
                       "SceneTree.");
            continue;
        }
        // The distance from the parent's origin counts even when the node holds no shape resource.
        float r = shape_node->get_transform().origin.length();
        const Ref<Shape> shape = shape_node->get_shape();
        if (shape.is_valid()) {
            r += shape->get_enclosing_radius();
        }
        r *= largest_scale(shape_node);
        estimate = estimate >= r ? estimate : r; // unordered (NaN) takes r
    }
    estimate *= largest_scale(parent_spatial);
    // Zero, negative or not a number never reaches the server.
    return estimate > 0.0f ? estimate : 1.0f;
}

void NavigationObstacle::_validate_property(PropertyInfo &r_property) const {
    // Takes the configured radius out of the editor while the estimate replaces it.
    if (r_property.name == "radius" && estimate_radius) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
}

void NavigationObstacle::_notification(int p_what) {
    switch (p_what) {
    case NOTIFICATION_ENTER_TREE: {
        // Set before the radius update, which reads the parent's children and scale through this
        // pointer.
        parent_spatial = Object::cast_to<Spatial>(get_parent());
        update_agent_radius();
        Navigation *found = nullptr;
        // Walks upwards and stops at the first match, so the nearest Navigation wins. Running past
        // the root leaves found null, which means no map.
        for (Node *p = get_parent(); p; p = p->get_parent()) {
            found = Object::cast_to<Navigation>(p);
            if (found) {
                break;
            }
        }
        _set_navigation(found);
        set_physics_process_internal(true);
    } break;
    case NOTIFICATION_EXIT_TREE: {
        // The pointer is cleared along with the map, so that the next tree entry sees a difference
        // and sends the map again, even under the same Navigation.
        if (navigation) {
            navigation = nullptr;
            if (server()) {
                server()->agent_set_map(agent, RID());
            }
        }
        set_physics_process_internal(false);
        request_ready();
    } break;
    case NOTIFICATION_PAUSED:
    case NOTIFICATION_UNPAUSED: {
        // The parent's ability to process decides here, not this node's own.
        if (!parent_spatial || !server()) {
            break;
        }
        if (parent_spatial->can_process()) {
            // An empty paused_map means no map was taken away, so the current one is left alone.
            if (paused_map.is_valid()) {
                server()->agent_set_map(agent, paused_map);
                paused_map = RID();
            }
        } else {
            // Read before the next call empties it; otherwise there would be no map to restore.
            paused_map = server()->agent_get_map(agent);
            server()->agent_set_map(agent, RID());
        }
    } break;
    case NOTIFICATION_PARENTED: {
        parent_spatial = Object::cast_to<Spatial>(get_parent());
        update_agent_radius();
    } break;
    case NOTIFICATION_UNPARENTED: {
        parent_spatial = nullptr;
    } break;
    case NOTIFICATION_INTERNAL_PHYSICS_PROCESS: {
        if (!server()) {
            break;
        }
        if (parent_spatial && parent_spatial->is_inside_tree()) {
            server()->agent_set_position(agent, parent_spatial->get_global_transform().origin);
        }
        // Both velocities get the body's real one, so the agent asks for no motion other than what
        // the body already does. A parent that is no physics body sends its position only.
        if (PhysicsBody *body = Object::cast_to<PhysicsBody>(get_parent())) {
            const Vector3 velocity = body->get_linear_velocity();
            server()->agent_set_velocity(agent, velocity);
            server()->agent_set_target_velocity(agent, velocity);
        }
    } break;
    }
}

void NavigationObstacle::_bind_methods() {
    ClassDB::bind_method("get_rid", &NavigationObstacle::get_rid);
    ClassDB::bind_method("set_navigation", &NavigationObstacle::set_navigation_node);
    ClassDB::bind_method("get_navigation", &NavigationObstacle::get_navigation);
    ClassDB::bind_method("is_radius_estimated", &NavigationObstacle::is_radius_estimated);
    ClassDB::bind_method("set_estimate_radius", &NavigationObstacle::set_estimate_radius);
    ClassDB::bind_method("set_radius", &NavigationObstacle::set_radius);
    ClassDB::bind_method("get_radius", &NavigationObstacle::get_radius);

    const StringName obstacle = "NavigationObstacle";
    ClassDB::add_property(obstacle, PropertyInfo(Variant::BOOL, "estimate_radius"), "set_estimate_radius",
                          "is_radius_estimated");
    // The lower limit of 0.01 keeps the editor above the 0 that set_radius refuses.
    ClassDB::add_property(obstacle, PropertyInfo(Variant::REAL, "radius", PROPERTY_HINT_RANGE, "0.01,100,0.01"),
                          "set_radius", "get_radius");
}

NavigationObstacle::NavigationObstacle() {
    NavigationServer *ns = server();
    if (!ns) {
        return;
    }
    // Neither radius nor map is sent here; they follow from the notifications and setters.
    agent = ns->agent_create();
    ns->agent_set_neighbor_dist(agent, 0);
    ns->agent_set_max_neighbors(agent, 0);
    ns->agent_set_time_horizon(agent, 0);
    ns->agent_set_max_speed(agent, 0);
}

NavigationObstacle::~NavigationObstacle() {
    // The agent is empty when the node was made without a server, and then there is nothing to
    // free.
    if (server() && agent.is_valid()) {
        server()->free(agent);
    }
    agent = RID();
}
