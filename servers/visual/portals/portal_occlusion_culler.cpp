/*
 * Works out, from one camera position, what a limited set of spheres and polygons hides.
 * prepare_occluders fills the slots with the best-scoring candidates, builds planes through the
 * camera and the polygon edges, turns round polygons seen from behind and then thins the set; the
 * box and sphere queries read that state without changing it. Plane normals point out of the view
 * and out of the shadows, so a positive distance means outside. A box is tried against the
 * polygons first, then as a bounding sphere against the spheres.
 */
#include "servers/visual/portals/portal_occlusion_culler.h"

#include <cmath>

#include "servers/visual/portals/portal_renderer.h"
#include "servers/visual/portals/portal_resources.h"

using namespace VSPortalTypes;

// Gives how far a box with half size p_half extends from its centre along the plane normal. Added
// to the centre's distance it yields the farthest corner, subtracted the nearest. Normal (0.6,
// 0.8, 0) with half size (1, 2, 3) gives 0.6 + 1.6 = 2.2.
static real_t box_reach(const Plane &p_plane, const Vector3 &p_half) {
    return Math::abs(p_plane.normal.x) * p_half.x + Math::abs(p_plane.normal.y) * p_half.y +
           Math::abs(p_plane.normal.z) * p_half.z;
}

// Puts a plane through the camera and each edge. Vertices that run clockwise as seen from the
// camera give outward normals: with the camera at the origin, a = (-1, 1, -1) and b = (1, 1, -1),
// the cross product is (0, 2, 2), which leaves (0, 0, -2) on the inner, negative side. p_count
// must fit the MAX_POINTS planes of a PlaneSet.
void OcclusionCuller::_edge_planes(const Vector3 &p_camera, const Vector3 *p_verts, int p_count, PlaneSet &r_set) {
    r_set.num_planes = p_count;
    for (int k = 0; k < p_count; k++) {
        const Vector3 &a = p_verts[k];
        const Vector3 &b = p_verts[(k + 1) % p_count];
        Vector3 normal = (p_camera - b).cross(p_camera - a);
        const real_t length = normal.length();
        // An edge in line with the camera spans no plane. The zero normal gives distance 0
        // everywhere, so a test for distances above zero rejects nothing by it.
        normal = length > 0 ? normal / length : Vector3();
        r_set.planes[k] = Plane(normal, normal.dot(p_camera));
    }
}

// Clips the polygon in clip_points_in against one plane, in homogeneous coordinates: a Plane
// serves as a 4D point with w in d. The part with a*x + b*y + c*z + w >= 0 stays in clip_points_in
// for the next call; false means fewer than three points are left.
bool OcclusionCuller::_clip_to_plane(real_t p_a, real_t p_b, real_t p_c) {
    clip_points_out.clear();
    if (!clip_points_in.size()) {
        return false;
    }
    clip_points_in.push_back(clip_points_in[0]);
    const auto sign = [](real_t p_value) { return p_value > 0 ? 1 : (p_value < 0 ? -1 : 0); };
    for (uint32_t i = 0; i + 1 < clip_points_in.size(); i++) {
        const Plane &p = clip_points_in[i];
        const Plane &q = clip_points_in[i + 1];
        const real_t dp = p_a * p.normal.x + p_b * p.normal.y + p_c * p.normal.z + p.d;
        const real_t dq = p_a * q.normal.x + p_b * q.normal.y + p_c * q.normal.z + q.d;
        if (dp >= 0) {
            clip_points_out.push_back(p);
        }
        // Differing signs guarantee that dp - dq is not zero. With dp = 3 and dq = -1, t is 0.75.
        // A point exactly on the plane can be written twice, which later adds triangles of zero
        // area.
        if (sign(dp) != sign(dq)) {
            const real_t t = dp / (dp - dq);
            clip_points_out.push_back(Plane(p.normal + (q.normal - p.normal) * t, p.d + (q.d - p.d) * t));
        }
    }
    clip_points_in = clip_points_out;
    return clip_points_in.size() > 2;
}

// Scores a polygon by the area that remains inside the view, using the matrix from set_camera.
// Clipping has to come before the division by w, because points behind the camera would otherwise
// be mirrored into view.
bool OcclusionCuller::_polygon_screen_area(const OccluderPolyData &p_poly, real_t &r_area) {
    r_area = 0;
    if (p_poly.num_verts < 3) {
        return false;
    }
    clip_points_in.clear();
    for (int i = 0; i < p_poly.num_verts; i++) {
        clip_points_in.push_back(matrix_camera.xform4(Plane(p_poly.verts[i], 1)));
    }
    // The first row keeps -x + w >= 0, that is x <= w, the second x >= -w; together they rule out
    // a negative w.
    static const real_t clip_planes[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    for (int i = 0; i < 6; i++) {
        if (!_clip_to_plane(clip_planes[i][0], clip_planes[i][1], clip_planes[i][2])) {
            return false;
        }
    }
    clip_points_divided.clear();
    for (uint32_t i = 0; i < clip_points_in.size(); i++) {
        const Plane &p = clip_points_in[i];
        clip_points_divided.push_back(p.normal / p.d);
    }
    // Sums a fan of triangles around point 0; a cross product is twice its triangle's area, hence
    // the halving afterwards. A polygon filling the view at one depth gives (4 + 4) * 0.5 = 4.
    for (uint32_t i = 2; i < clip_points_divided.size(); i++) {
        r_area += (clip_points_divided[i - 1] - clip_points_divided[0])
                      .cross(clip_points_divided[i] - clip_points_divided[0])
                      .length();
    }
    r_area *= 0.5;
    return true;
}

// Replaces the whole active set. set_camera must already hold the matrix of the same view, since
// polygon scores come from it and not from p_camera. Polygons are thinned before spheres, so that
// spheres are tested against the final polygons. p_near_plane may be null.
void OcclusionCuller::prepare_occluders(PortalRenderer *p_renderer, const PortalResources &p_resources,
                                        const LocalVector<uint32_t> &p_occluder_ids, const Vector3 &p_camera,
                                        const LocalVector<Plane> &p_planes, const Plane *p_near_plane) {
    static LocalVector<Plane> planes_with_near; // shared: preparations run one at a time
    const LocalVector<Plane> *planes = &p_planes;
    if (p_near_plane) {
        planes_with_near = p_planes;
        planes_with_near.push_back(*p_near_plane);
        planes = &planes_with_near;
    }
    renderer = p_renderer;
    pt_camera = p_camera;
    num_spheres = 0;
    num_polys = 0;
    sphere_closest_distance = FLT_MAX;
    real_t sphere_goodness[MAX_SPHERES];
    int weakest_sphere = 0;
    real_t weakest_sphere_goodness = FLT_MAX;
    int weakest_poly = 0;
    real_t weakest_poly_goodness = FLT_MAX;

    for (uint32_t n = 0; n < p_occluder_ids.size(); n++) {
        const uint32_t id = p_occluder_ids[n];
        const VSOccluder_Instance *occ = p_renderer->get_occluder(id + 1);
        if (!occ || !occ->active) {
            continue;
        }
        if (occ->type == OT_SPHERE) {
            if (!p_renderer->occluder_ensure_up_to_date_sphere(p_resources, id)) {
                continue;
            }
            const Vector3 half = occ->aabb.size * 0.5;
            const Vector3 centre = occ->aabb.position + half;
            bool outside = false;
            for (uint32_t p = 0; p < planes->size() && !outside; p++) {
                const Plane &plane = (*planes)[p];
                Vector3 corner;
                for (int axis = 0; axis < 3; axis++) {
                    // Takes the box corner lying farthest against the normal; if even that one is
                    // beyond the plane, the whole box is outside.
                    corner[axis] = plane.normal[axis] > 0 ? centre[axis] - half[axis] : centre[axis] + half[axis];
                }
                outside = plane.normal.dot(corner) > plane.d;
            }
            if (outside) {
                continue;
            }
            for (uint32_t s = 0; s < occ->list_ids.size(); s++) {
                const OccluderSphereData &sphere = p_renderer->get_world_sphere(occ->list_ids[s]);
                bool sphere_outside = false;
                for (uint32_t p = 0; p < planes->size() && !sphere_outside; p++) {
                    sphere_outside = (*planes)[p].distance_to(sphere.pos) > sphere.radius;
                }
                if (sphere_outside) {
                    continue;
                }
                const real_t dist = (sphere.pos - p_camera).length();
                // Approximates apparent size: radius 2 at distance 10 scores 20. Nearer than 0.01
                // the distance counts as 0.01, and 100 / 0.01 is the factor 10000, so the score
                // has no jump.
                const real_t goodness = dist > 0.01 ? sphere.radius * 100 / dist : sphere.radius * 10000;
                int slot = -1;
                // Free slots are filled first; after that a candidate must beat the weakest sphere
                // and takes its slot. A maximum of 0 admits none.
                if (num_spheres < max_spheres) {
                    slot = num_spheres++;
                    if (goodness < weakest_sphere_goodness) {
                        weakest_sphere_goodness = goodness;
                        weakest_sphere = slot;
                    }
                } else if (max_spheres && goodness > weakest_sphere_goodness) {
                    slot = weakest_sphere;
                }
                if (slot == -1) {
                    continue;
                }
                spheres[slot] = sphere;
                sphere_distances[slot] = dist;
                sphere_goodness[slot] = goodness;
                // Spheres that are replaced later still count here, so the value may be below the
                // true minimum. That is enough for its use as a lower bound in is_sphere_occluded.
                sphere_closest_distance = MIN(sphere_closest_distance, dist);
                // Overwriting the weakest sphere, or filling the last slot with it, calls for a
                // new search, so that the next candidate meets the right threshold.
                if (num_spheres == max_spheres && slot == weakest_sphere) {
                    weakest_sphere_goodness = FLT_MAX;
                    for (int i = 0; i < max_spheres; i++) {
                        if (sphere_goodness[i] < weakest_sphere_goodness) {
                            weakest_sphere_goodness = sphere_goodness[i];
                            weakest_sphere = i;
                        }
                    }
                }
            }
        } else if (occ->type == OT_MESH) {
            if (!p_renderer->occluder_ensure_up_to_date_polys(p_resources, id)) {
                continue;
            }
            for (uint32_t k = 0; k < occ->list_ids.size(); k++) {
                const OccluderPolyData &poly = p_renderer->get_world_poly(occ->list_ids[k]);
                const bool faces_camera = poly.plane.normal.dot(p_camera) > poly.plane.d;
                if (!faces_camera && !poly.two_way) {
                    continue;
                }
                real_t area = 0;
                if (!_polygon_screen_area(poly, area) || !(area > 0)) {
                    continue;
                }
                int slot = -1;
                if (num_polys < max_polys) {
                    slot = num_polys++;
                    if (area < weakest_poly_goodness) {
                        weakest_poly_goodness = area;
                        weakest_poly = slot;
                    }
                } else if (max_polys && area > weakest_poly_goodness) {
                    slot = weakest_poly;
                }
                if (slot == -1) {
                    continue;
                }
                ActivePoly &active = polys[slot];
                active.num_verts = poly.num_verts;
                for (int v = 0; v < poly.num_verts; v++) {
                    active.verts[v] = poly.verts[v];
                }
                active.plane = poly.plane;
                active.flags = (faces_camera ? FLAG_FACES_CAMERA : 0) | (poly.num_holes ? FLAG_HAS_HOLES : 0);
                active.poly_source_id = occ->list_ids[k];
                active.goodness = area;
                if (num_polys == max_polys && slot == weakest_poly) {
                    weakest_poly_goodness = FLT_MAX;
                    for (int i = 0; i < max_polys; i++) {
                        if (polys[i].goodness < weakest_poly_goodness) {
                            weakest_poly_goodness = polys[i].goodness;
                            weakest_poly = i;
                        }
                    }
                }
            }
        }
    }

    for (int n = 0; n < num_polys; n++) {
        ActivePoly &poly = polys[n];
        PreparedPoly &prepared = precalced_polys[n];
        _edge_planes(p_camera, poly.verts, poly.num_verts, prepared.edge_planes);
        prepared.num_holes = 0;
        if (poly.flags & FLAG_HAS_HOLES) {
            const OccluderPolyData &source = p_renderer->get_world_poly(poly.poly_source_id);
            prepared.num_holes = source.num_holes;
            for (int h = 0; h < source.num_holes; h++) {
                prepared.hole_polys[h] = p_renderer->get_world_hole(source.hole_pool_ids[h]);
                _edge_planes(p_camera, prepared.hole_polys[h].verts, prepared.hole_polys[h].num_verts,
                             prepared.hole_edge_planes[h]);
            }
        }
        // From behind, the stored winding yields planes that face inwards. Negating them and the
        // polygon plane gives the same form as a front-facing polygon. The vertices are reversed
        // as well, because is_sphere_occluded builds its edge planes from them again.
        if (!(poly.flags & FLAG_FACES_CAMERA)) {
            poly.plane = -poly.plane;
            for (int i = 0; i < poly.num_verts / 2; i++) {
                SWAP(poly.verts[i], poly.verts[poly.num_verts - 1 - i]);
            }
            for (int i = 0; i < prepared.edge_planes.num_planes; i++) {
                prepared.edge_planes.planes[i] = -prepared.edge_planes.planes[i];
            }
            for (int h = 0; h < prepared.num_holes; h++) {
                for (int i = 0; i < prepared.hole_edge_planes[h].num_planes; i++) {
                    prepared.hole_edge_planes[h].planes[i] = -prepared.hole_edge_planes[h].planes[i];
                }
            }
        }
    }

    _remove_hidden_polygons();
    // is_sphere_occluded divides by a near distance that it has first checked to be no less than
    // this value, so the floor keeps the divisor positive.
    if (!(sphere_closest_distance >= 0.001)) {
        sphere_closest_distance = 0.001;
    }
    occluders_present = true; // the tests below see the occluders of this preparation
    for (int n = 0; n < num_spheres; n++) {
        // Passing n keeps the sphere from being tested against itself. A removal counts at once,
        // so two spheres cannot remove each other; the last sphere fills the gap and n steps back
        // to test it.
        if (is_sphere_occluded(spheres[n].pos, spheres[n].radius, n, true)) {
            num_spheres--;
            spheres[n] = spheres[num_spheres];
            sphere_distances[n] = sphere_distances[num_spheres];
            n--;
        }
    }
    occluders_present = num_spheres || num_polys;
}

// Checks that the points all lie in the occluder's shadow. The shadow is convex, so it then holds
// the outline between them too; points exactly on a bounding plane count as inside.
bool OcclusionCuller::_is_poly_hidden_by(const Vector3 *p_verts, int p_count, int p_occluder) const {
    const ActivePoly &occluder = polys[p_occluder];
    const PreparedPoly &prepared = precalced_polys[p_occluder];
    for (int v = 0; v < p_count; v++) {
        if (occluder.plane.normal.dot(p_verts[v]) > occluder.plane.d) {
            return false;
        }
        for (int e = 0; e < prepared.edge_planes.num_planes; e++) {
            const Plane &edge = prepared.edge_planes.planes[e];
            if (edge.normal.dot(p_verts[v]) > edge.d) {
                return false;
            }
        }
    }
    if (prepared.num_holes && p_count) {
        // The outline's bounding box must lie wholly beyond at least one plane of each hole. The
        // box can fail where the outline itself would pass, and then the polygon or hole is simply
        // kept.
        AABB box(p_verts[0], Vector3());
        for (int v = 1; v < p_count; v++) {
            box.expand_to(p_verts[v]);
        }
        const Vector3 half = box.size * 0.5;
        const Vector3 centre = box.position + half;
        for (int h = 0; h < prepared.num_holes; h++) {
            const PlaneSet &set = prepared.hole_edge_planes[h];
            if (!set.num_planes) {
                return false;
            }
            bool outside_one = false;
            for (int e = 0; e < set.num_planes && !outside_one; e++) {
                outside_one = set.planes[e].distance_to(centre) - box_reach(set.planes[e], half) > 0;
            }
            if (!outside_one) {
                return false;
            }
        }
    }
    return true;
}

void OcclusionCuller::_remove_hidden_polygons() {
    for (int n = 0; n < num_polys; n++) {
        polys[n].flags &= ~FLAG_DONE;
    }
    // One pass may not be enough, because the last polygon moves into a freed slot. If polygon 2
    // of four removes polygon 0, polygon 3 lands in slot 0, which this pass has gone by; lacking
    // FLAG_DONE, it gets its turn in the next.
    bool removed = true;
    // Each pass that removes something makes the set smaller: the loop ends.
    while (removed) {
        removed = false;
        for (int i = 0; i < num_polys; i++) {
            if (polys[i].flags & FLAG_DONE) {
                continue;
            }
            polys[i].flags |= FLAG_DONE;
            for (int j = 0; j < num_polys; j++) {
                if (j == i) {
                    continue;
                }
                if (polys[j].goodness <= polys[i].goodness && _is_poly_hidden_by(polys[j].verts, polys[j].num_verts, i)) {
                    num_polys--;
                    const bool moved_i = i == num_polys;
                    polys[j] = polys[num_polys];
                    precalced_polys[j] = precalced_polys[num_polys];
                    removed = true;
                    // If polygon i was the last one, it now sits in slot j and i must follow it.
                    // Otherwise j steps back to examine the polygon that moved in.
                    if (moved_i) {
                        i = j;
                        continue;
                    }
                    j--;
                    continue;
                }
                PreparedPoly &prepared = precalced_polys[j];
                for (int h = 0; h < prepared.num_holes; h++) {
                    const OccluderHoleData &hole = prepared.hole_polys[h];
                    // What shows through this hole is already hidden by polygon i, so polygon j
                    // may count as solid there and can hide more.
                    if (_is_poly_hidden_by(hole.verts, hole.num_verts, i)) {
                        prepared.num_holes--;
                        prepared.hole_polys[h] = prepared.hole_polys[prepared.num_holes];
                        prepared.hole_edge_planes[h] = prepared.hole_edge_planes[prepared.num_holes];
                        h--;
                    }
                }
            }
        }
    }
}

bool OcclusionCuller::is_sphere_occluded(const Vector3 &p_center, real_t p_radius, int p_ignore_sphere,
                                         bool p_test_polys) const {
    if (!occluders_present) {
        return false;
    }
    const real_t dist = (p_center - pt_camera).length();
    if (double(dist) < 0.1) {
        return false;
    }
    const real_t near_dist = dist - p_radius;
    if (num_spheres && sphere_closest_distance <= near_dist) {
        const Vector3 direction = (p_center - pt_camera) / dist;
        for (int s = 0; s < num_spheres; s++) {
            if (sphere_distances[s] > near_dist) {
                continue;
            }
            // Shrinks the occluder by the target's radius scaled to the occluder's distance, so
            // that one ray decides. Target radius 1 at distance 11, occluder radius 2 at distance
            // 5 straight ahead: near_dist is 10, shrunk is 2 - 0.5 = 1.5, and the ray enters at
            // 3.5, before 10, so the target is hidden.
            const real_t shrunk = spheres[s].radius - (sphere_distances[s] / near_dist) * p_radius;
            if (!(shrunk > 0)) {
                continue;
            }
            const Vector3 offset = spheres[s].pos - pt_camera;
            const real_t t = direction.dot(offset);
            // The squared half length of the ray's path inside the shrunk sphere; below zero the
            // line misses it and there is no root to take.
            const real_t x = shrunk * shrunk - (offset.length_squared() - t * t);
            if (x < 0) {
                continue;
            }
            if (near_dist > t - Math::sqrt(x) && s != p_ignore_sphere) {
                return true;
            }
        }
    }
    if (p_test_polys) {
        for (int n = 0; n < num_polys; n++) {
            const ActivePoly &poly = polys[n];
            if (!(poly.plane.distance_to(p_center) <= -p_radius)) {
                continue;
            }
            PlaneSet edges;
            _edge_planes(pt_camera, poly.verts, poly.num_verts, edges);
            bool inside = true;
            for (int e = 0; e < edges.num_planes && inside; e++) {
                inside = !(edges.planes[e].normal.dot(p_center) > edges.planes[e].d - p_radius);
            }
            if (inside) {
                return true;
            }
        }
    }
    return false;
}

bool OcclusionCuller::is_aabb_hidden_by_polygons(const AABB &p_aabb) const {
    const Vector3 half = p_aabb.size * 0.5;
    const Vector3 centre = p_aabb.position + half;
    for (int n = 0; n < num_polys; n++) {
        const ActivePoly &poly = polys[n];
        // Even the box's foremost corner has to be 0.2 behind the polygon, so a box touching the
        // occluder is not hidden by it.
        if (poly.plane.distance_to(centre) + box_reach(poly.plane, half) > -0.2) {
            continue;
        }
        const PreparedPoly &prepared = precalced_polys[n];
        bool hidden = true;
        for (int e = 0; e < prepared.edge_planes.num_planes && hidden; e++) {
            const Plane &edge = prepared.edge_planes.planes[e];
            hidden = !(edge.distance_to(centre) + box_reach(edge, half) > 0);
        }
        for (int h = 0; h < prepared.num_holes && hidden; h++) {
            const PlaneSet &set = prepared.hole_edge_planes[h];
            bool outside_one = false;
            for (int e = 0; e < set.num_planes && !outside_one; e++) {
                outside_one = set.planes[e].distance_to(centre) - box_reach(set.planes[e], half) > 0;
            }
            hidden = set.num_planes && outside_one;
        }
        if (hidden) {
            return true;
        }
    }
    return false;
}

bool OcclusionCuller::is_aabb_occluded(const AABB &p_aabb) const {
    if (!occluders_present) {
        return false;
    }
    if (is_aabb_hidden_by_polygons(p_aabb)) {
        return true;
    }
    // The polygons have just been tested with the box itself, so they are left out here. The
    // sphere around the box has half its diagonal as radius: size (2, 2, 1) gives 1.5. Index -1
    // matches no slot.
    return is_sphere_occluded(p_aabb.position + p_aabb.size * 0.5, p_aabb.size.length() * 0.5, -1, false);
}

// Makes one face per remaining polygon, without its holes. Vertices are not shared, so after a
// quad the next face starts at index 4. The lift of 0.001 goes towards the camera's side, as
// prepare_occluders has turned the planes that way.
Geometry::MeshData OcclusionCuller::build_debug_mesh() const {
    Geometry::MeshData mesh;
    for (int n = 0; n < num_polys; n++) {
        const ActivePoly &poly = polys[n];
        const int first = mesh.vertices.size();
        Geometry::MeshData::Face face;
        for (int v = 0; v < poly.num_verts; v++) {
            mesh.vertices.push_back(poly.verts[v] + poly.plane.normal * 0.001);
            face.indices.push_back(first + v);
        }
        mesh.faces.push_back(face);
    }
    return mesh;
}
