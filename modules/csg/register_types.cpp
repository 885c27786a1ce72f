/*
 * Makes the CSG node classes known to ClassDB and hands the room manager a function pointer
 * through which it fetches their meshes. Unregistering clears that pointer, so that it no longer
 * leads into this module.
 */
#include "modules/csg/register_types.h"

#include "core/object/class_db.h"
#include "modules/csg/csg_shape.h"
#include "scene/3d/room_manager.h"

// What the room manager gathers from a CSG shape: its mesh, rebuilt first when a rebuild is due.
static bool csg_room_meshes(GeometryInstance *p_node, Array &r_meshes) {
    CSGShape *shape = Object::cast_to<CSGShape>(p_node);
    if (!shape) {
        // For any other kind of node r_meshes is left as the caller passed it.
        return false;
    }
    shape->update_shape_if_dirty();
    r_meshes = shape->get_meshes();
    return true;
}

void register_csg_types() {
    ClassDB::register_virtual_class<CSGShape>();
    ClassDB::register_virtual_class<CSGPrimitive>();
    ClassDB::register_class<CSGMesh>();
    ClassDB::register_class<CSGSphere>();
    ClassDB::register_class<CSGBox>();
    ClassDB::register_class<CSGCylinder>();
    ClassDB::register_class<CSGTorus>();
    ClassDB::register_class<CSGPolygon>();
    ClassDB::register_class<CSGCombiner>();
    RoomManager::csg_meshes_function = csg_room_meshes;
}

void unregister_csg_types() { RoomManager::csg_meshes_function = nullptr; }
