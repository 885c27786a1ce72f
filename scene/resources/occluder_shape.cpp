/*
 * Keeps a list of spheres in step with an occluder resource in the visual server. The base class
 * holds the resource's RID until destruction; the sphere class creates the resource, prepares it
 * for spheres and fills it with one unit sphere. An edit changes the local list first, then sends
 * the whole list and last notifies the owners. Script arrays and recentring both end in
 * set_spheres, so they share its radius limit.
 */
#include "scene/resources/occluder_shape.h"

#include <cmath>

#include "core/math/aabb.h"
#include "servers/visual_server.h"

// -- OccluderShape ----------------------------------------------------------------------------------

OccluderShape::OccluderShape(RID p_shape) :
        shape(p_shape) {}

// Frees only a resource that was really created, and only while the server singleton still exists.
OccluderShape::~OccluderShape() {
    if (shape.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(shape);
    }
}

// -- OccluderShapeSphere ------------------------------------------------------------------------------

OccluderShapeSphere::OccluderShapeSphere() :
        OccluderShape(VisualServer::get_singleton()->occluder_resource_create()) {
    if (get_rid().is_valid()) {
        VisualServer::get_singleton()->occluder_resource_prepare(get_rid(), 1); // a set of spheres
    }
    Vector<Plane> one;
    (void)one.push_back(Plane(Vector3(), 1.0f));
    set_spheres(one);
}

void OccluderShapeSphere::_update_to_visual_server() {
    VisualServer::get_singleton()->occluder_resource_spheres_update(get_rid(), spheres);
}

void OccluderShapeSphere::set_spheres(const Vector<Plane> &p_spheres) {
    spheres = p_spheres;
    // Lifts small, zero and negative radii before the upload, so 0.02 is stored and sent as 0.1.
    for (int i = 0; i < spheres.size(); i++) {
        if (spheres[i].d < min_radius) {
            spheres.write[i].d = min_radius;
        }
    }
    _update_to_visual_server();
    notify_change_to_owners();
}

void OccluderShapeSphere::set_sphere_position(int p_idx, const Vector3 &p_position) {
    if (p_idx < 0 || p_idx >= spheres.size()) {
        return;
    }
    spheres.write[p_idx].normal = p_position;
    _update_to_visual_server();
    notify_change_to_owners();
}

void OccluderShapeSphere::set_sphere_radius(int p_idx, float p_radius) {
    if (p_idx < 0 || p_idx >= spheres.size()) {
        return;
    }
    spheres.write[p_idx].d = p_radius > min_radius ? p_radius : min_radius;
    _update_to_visual_server();
    notify_change_to_owners();
}

Transform OccluderShapeSphere::recenter_shape(const Transform &p_global, const Transform &p_parent, float p_snap) {
    (void)p_parent;
    if (spheres.empty()) {
        return Transform();
    }
    const Basis &b = p_global.basis;
    // A sphere has a single radius, so uneven scale is averaged: axis lengths 1, 2 and 3 give 2,
    // and a radius of 0.5 becomes 1.
    const float scale = (b.get_axis(0).length() + b.get_axis(1).length() + b.get_axis(2).length()) / 3.0f;

    Vector<Plane> world = spheres;
    for (int i = 0; i < world.size(); i++) {
        world.write[i].normal = p_global.xform(world[i].normal);
        world.write[i].d = world[i].d * scale;
    }

    // Starts at the first centre, because a box begun at the world origin would always contain
    // that origin and shift the centre.
    AABB bounds(world[0].normal, Vector3());
    for (int i = 0; i < world.size(); i++) {
        const Vector3 r(world[i].d, world[i].d, world[i].d);
        bounds.expand_to(world[i].normal - r);
        bounds.expand_to(world[i].normal + r);
    }
    Vector3 centre = bounds.position + bounds.size / 2;
    const double snap = p_snap;
    // Rounds to the nearest multiple: with snap 0.5, 2.6 gives floor(5.2 + 0.5) * 0.5 = 2.5. The
    // threshold also prevents division by zero.
    if (snap > 0.0001) {
        for (int axis = 0; axis < 3; axis++) {
            centre[axis] = float(std::floor(double(centre[axis]) / snap + 0.5) * snap);
        }
    }

    // Only a translation is returned. Rotation and scale are already worked into the centres and
    // radii, so the basis must stay identity or they would count twice.
    Transform result;
    result.origin = centre;
    for (int i = 0; i < world.size(); i++) {
        world.write[i].normal -= centre;
    }
    set_spheres(world);
    notify_change_to_owners();
    return result;
}

void OccluderShapeSphere::_set_spheres(const Array &p_spheres) {
    Vector<Plane> list;
    // A failed resize returns before set_spheres, so the current list stays as it was.
    ERR_FAIL_COND(list.resize(p_spheres.size()) != OK);
    for (int i = 0; i < p_spheres.size(); i++) {
        list.write[i] = p_spheres[i];
    }
    set_spheres(list);
}

Array OccluderShapeSphere::_get_spheres() const {
    Array out;
    ERR_FAIL_COND_V(out.resize(spheres.size()) != OK, out);
    for (int i = 0; i < spheres.size(); i++) {
        out[i] = spheres[i];
    }
    return out;
}

void OccluderShapeSphere::_bind_methods() {
    ClassDB::bind_method("set_spheres", &OccluderShapeSphere::_set_spheres);
    ClassDB::bind_method("get_spheres", &OccluderShapeSphere::_get_spheres);
    ClassDB::bind_method("set_sphere_position", &OccluderShapeSphere::set_sphere_position);
    ClassDB::bind_method("set_sphere_radius", &OccluderShapeSphere::set_sphere_radius);
    ClassDB::add_property(get_class_static(),
                          PropertyInfo(Variant::ARRAY, "spheres", PROPERTY_HINT_NONE, itos(Variant::PLANE) + ":"),
                          "set_spheres", "get_spheres");
}
