/*
 * Turns drawn outlines into convex polygons over one shared vertex list, offers them as a cached
 * 3D mesh, and puts them on the 2D navigation server as a region. Editing outlines changes no
 * polygon until make_polygons_from_outlines runs; it replaces vertices and polygons together and
 * emits "changed", on which each NavigationPolygonInstance using the resource hands it to its
 * region again. One lock guards vertices, polygons and the cached mesh, and methods that change
 * either list drop the mesh; the outlines are outside that lock. An instance keeps its region on a
 * map only while it is enabled and inside the tree.
 */
#include "scene/2d/navigation_polygon.h"

#include "core/math/geometry.h"
#include "core/math/polygon_partitioner.h"
#include "core/object/class_db.h"
#include "core/templates/map.h"
#include "scene/2d/navigation_2d.h"
#include "scene/resources/world_2d.h"
#include "servers/navigation_2d_server.h"

// Sections: NavigationPolygon lists and mesh; outlines; the convex partition; storage and
// bindings; NavigationPolygonInstance.

// -- NavigationPolygon lists and mesh ------------------------------------------------------------

void NavigationPolygon::set_vertices(const PoolVector<Vector2> &p_vertices) {
    MutexLock guard(mesh_lock);
    // The cached mesh is built from these points, so it goes under the same lock that swaps them;
    // get_mesh on another thread then sees either the old state or the new one.
    mesh_cache.unref();
    vertices = p_vertices;
}

PoolVector<Vector2> NavigationPolygon::get_vertices() const {
    MutexLock guard(mesh_lock);
    return vertices;
}

void NavigationPolygon::add_polygon(const PoolVector<int> &p_polygon) {
    Vector<int> indices;
    // The indices are copied before the lock is taken, so the lock covers only the append. They
    // are stored as given, without a check against the vertex list.
    ERR_FAIL_COND(indices.resize(p_polygon.size()) != OK);
    PoolVector<int>::Read r = p_polygon.read();
    for (int i = 0; i < p_polygon.size(); i++) {
        indices.write[i] = r[i];
    }
    MutexLock guard(mesh_lock);
    ERR_FAIL_COND(polygons.push_back(indices) != OK);
    mesh_cache.unref();
}

int NavigationPolygon::get_polygon_count() const {
    MutexLock guard(mesh_lock);
    return polygons.size();
}

PoolVector<int> NavigationPolygon::get_polygon(int p_idx) const {
    MutexLock guard(mesh_lock);
    // A bad index is reported and gives an empty array.
    ERR_FAIL_INDEX_V(p_idx, polygons.size(), PoolVector<int>());
    const Vector<int> &indices = polygons[p_idx];
    PoolVector<int> out;
    ERR_FAIL_COND_V(out.resize(indices.size()) != OK, PoolVector<int>());
    PoolVector<int>::Write w = out.write();
    for (int i = 0; i < indices.size(); i++) {
        w[i] = indices[i];
    }
    return out;
}

void NavigationPolygon::clear_polygons() {
    MutexLock guard(mesh_lock);
    polygons.clear();
    mesh_cache.unref();
}

Ref<NavigationMesh> NavigationPolygon::get_mesh() {
    // Held for the whole build, so that the vertices and polygons in the mesh belong together and
    // two callers cannot both build it.
    MutexLock guard(mesh_lock);
    if (mesh_cache.is_valid()) {
        return mesh_cache;
    }
    Ref<NavigationMesh> mesh;
    mesh.instance();
    PoolVector<Vector3> mesh_vertices;
    // A failure returns an empty reference and leaves the cache empty, so the next call tries
    // again.
    ERR_FAIL_COND_V(mesh_vertices.resize(vertices.size()) != OK, Ref<NavigationMesh>());
    {
        // The inner scope ends the read and write accessors before the array is handed to the
        // mesh.
        PoolVector<Vector2>::Read r = vertices.read();
        PoolVector<Vector3>::Write w = mesh_vertices.write();
        for (int i = 0; i < vertices.size(); i++) {
            // The 2D plane becomes the ground plane at height 0: (3, 5) turns into (3, 0, 5).
            w[i] = Vector3(r[i].x, 0, r[i].y);
        }
    }
    mesh->set_vertices(mesh_vertices);
    for (int i = 0; i < polygons.size(); i++) {
        // get_polygon takes mesh_lock again while this method holds it, so the lock must be one
        // that the same thread can take twice.
        mesh->add_polygon(get_polygon(i));
    }
    mesh_cache = mesh;
    return mesh_cache;
}

// -- Outlines ------------------------------------------------------------------------------------

void NavigationPolygon::add_outline(const PoolVector<Vector2> &p_outline) {
    // Only the outline list changes here; the polygons and the cached mesh stay as they are until
    // the next partition.
    ERR_FAIL_COND(outlines.push_back(p_outline) != OK);
}

void NavigationPolygon::add_outline_at_index(const PoolVector<Vector2> &p_outline, int p_index) {
    (void)outlines.insert(p_index, p_outline); // a bad position is reported by the insert
}

int NavigationPolygon::get_outline_count() const {
    return outlines.size();
}

void NavigationPolygon::set_outline(int p_idx, const PoolVector<Vector2> &p_outline) {
    ERR_FAIL_INDEX(p_idx, outlines.size());
    outlines.write[p_idx] = p_outline;
}

PoolVector<Vector2> NavigationPolygon::get_outline(int p_idx) const {
    ERR_FAIL_INDEX_V(p_idx, outlines.size(), PoolVector<Vector2>());
    return outlines[p_idx];
}

void NavigationPolygon::remove_outline(int p_idx) {
    ERR_FAIL_INDEX(p_idx, outlines.size());
    outlines.remove(p_idx);
}

void NavigationPolygon::clear_outlines() {
    outlines.clear();
}

// -- The convex partition ------------------------------------------------------------------------

void NavigationPolygon::make_polygons_from_outlines() {
    {
        // The lock is released again before the geometry work, so other threads can go on reading
        // the old lists meanwhile.
        MutexLock guard(mesh_lock);
        mesh_cache.unref();
    }

    // A point beyond every outline point in x and in y: the segment from an outline's first point
    // to it leaves every ring, so its crossing count tells whether that point lies in a hole.
    Vector2 outside_point(-1e10, -1e10);
    // The largest x and the largest y may come from different points: (100, 20) and (30, 50) give
    // (100, 50). Outlines with fewer than three points enclose nothing and are left out here and
    // in both loops below.
    for (int i = 0; i < outlines.size(); i++) {
        const PoolVector<Vector2> &outline = outlines[i];
        if (outline.size() < 3) {
            continue;
        }
        PoolVector<Vector2>::Read r = outline.read();
        for (int j = 0; j < outline.size(); j++) {
            outside_point.x = MAX(r[j].x, outside_point.x);
            outside_point.y = MAX(r[j].y, outside_point.y);
        }
    }
    outside_point += Vector2(0.7239784, 0.819238); // off the grid, so no edge is met end on

    List<PartitionPolygon> in_polygons;
    for (int i = 0; i < outlines.size(); i++) {
        const PoolVector<Vector2> &outline = outlines[i];
        const int point_count = outline.size();
        if (point_count < 3) {
            continue;
        }
        PoolVector<Vector2>::Read r = outline.read();
        // Take a square from (0, 0) to (100, 100) around one from (20, 20) to (40, 40). From the
        // inner first point the segment crosses the outer ring once, so the inner one is a hole.
        // From the outer first point it enters and leaves the inner ring, two crossings, so the
        // outer one is solid.
        int crossings = 0;
        for (int k = 0; k < outlines.size(); k++) {
            const PoolVector<Vector2> &other = outlines[k];
            // An outline is not tested against itself: its first point lies on its own edges and
            // would add crossings that say nothing about nesting.
            if (k == i || other.size() < 3) {
                continue;
            }
            PoolVector<Vector2>::Read o = other.read();
            for (int l = 0; l < other.size(); l++) {
                // For l = 0 this wraps to the last point, so the closing edge is counted too: with
                // 4 points, (0 + 3) % 4 = 3.
                const Vector2 &from = o[(l + other.size() - 1) % other.size()];
                const Vector2 &to = o[l];
                if (Geometry::segment_intersects_segment_2d(r[0], outside_point, from, to, nullptr)) {
                    crossings++;
                }
            }
        }
        // An odd count means an odd number of rings around the point. An island inside a hole has
        // two rings around it, so it is solid again.
        const bool hole = (crossings % 2) == 1;

        PartitionPolygon polygon;
        // Giving up here, as on the later failures before the swap, leaves the old vertices and
        // polygons in place.
        ERR_FAIL_COND(!polygon.init(point_count));
        for (int j = 0; j < point_count; j++) {
            polygon[j] = r[j];
        }
        // The winding is set from the nesting alone, so the direction in which an outline was
        // drawn does not matter.
        polygon.set_orientation(hole ? PartitionPolygon::ORIENTATION_CW : PartitionPolygon::ORIENTATION_CCW);
        polygon.set_hole(hole);
        in_polygons.push_back(polygon);
    }

    List<PartitionPolygon> bridged;
    List<PartitionPolygon> pieces;
    bool partitioned = PolygonPartitioner::bridge_holes(in_polygons, bridged);
    for (List<PartitionPolygon>::Element *e = bridged.front(); partitioned && e; e = e->next()) {
        // The pieces of all bridged polygons gather in one list. The first failure ends the loop,
        // and the pieces found so far are then dropped by the return below.
        partitioned = PolygonPartitioner::partition_convex(e->get(), pieces);
    }
    if (!partitioned) {
        // The previous polygons stay valid for readers, and "changed" is not emitted since nothing
        // was replaced.
        ERR_PRINT("NavigationPolygon: Convex partition failed!");
        return;
    }

    // Equal points become one vertex, numbered in the order the pieces first name them.
    PoolVector<Vector2> new_vertices;
    // The new lists are built aside without the lock and swapped in at the end, so no reader meets
    // a half-filled list.
    Vector<Vector<int>> new_polygons;
    // Sharing vertices lets neighbouring pieces name the same two indices along a common edge. A
    // square cut into two triangles gives 0, 1, 2 and then, for example, 0, 2, 3: four vertices,
    // not six. The match is on the stored coordinates, so points that are merely close stay apart.
    Map<Vector2, int> vertex_indices;
    for (const List<PartitionPolygon>::Element *e = pieces.front(); e; e = e->next()) {
        const PartitionPolygon &piece = e->get();
        Vector<int> indices;
        ERR_FAIL_COND(indices.resize(int(piece.get_point_count())) != OK);
        for (int64_t j = 0; j < piece.get_point_count(); j++) {
            const Vector2 &point = piece[j];
            const Map<Vector2, int>::Element *found = vertex_indices.find(point);
            int index;
            if (found) {
                index = found->value();
            } else {
                // The size before the append is the index that the new point gets.
                index = new_vertices.size();
                new_vertices.push_back(point);
                vertex_indices.insert(point, index);
            }
            indices.write[int(j)] = index;
        }
        ERR_FAIL_COND(new_polygons.push_back(indices) != OK);
    }
    {
        // Both lists change under one lock, because the indices in polygons have a meaning only
        // with the vertices they were numbered for.
        MutexLock guard(mesh_lock);
        vertices = new_vertices;
        polygons = new_polygons;
        // Dropped a second time: get_mesh may have run on another thread during the partition and
        // cached a mesh of the old lists.
        mesh_cache.unref();
    }
    // Emitted after the lock is released, so receivers, and any thread they wait for, can read the
    // new polygons.
    emit_changed();
}

// -- Storage and bindings ------------------------------------------------------------------------

void NavigationPolygon::_set_polygons(const Array &p_array) {
    Vector<Vector<int>> new_polygons;
    // The conversion from the stored array is done before the lock is taken; a failed resize keeps
    // the old polygons.
    ERR_FAIL_COND(new_polygons.resize(p_array.size()) != OK);
    for (int i = 0; i < p_array.size(); i++) {
        new_polygons.write[i] = p_array[i];
    }
    MutexLock guard(mesh_lock);
    mesh_cache.unref();
    polygons = new_polygons;
}

Array NavigationPolygon::_get_polygons() const {
    Array out;
    const int count = get_polygon_count();
    ERR_FAIL_COND_V(out.resize(count) != OK, Array());
    for (int i = 0; i < count; i++) {
        // Each entry is a pool array of indices, the form that _set_polygons turns back into an
        // index vector.
        out[i] = get_polygon(i);
    }
    return out;
}

void NavigationPolygon::_set_outlines(const Array &p_array) {
    // Loading outlines starts no partition: the polygons have a stored property of their own.
    ERR_FAIL_COND(outlines.resize(p_array.size()) != OK);
    for (int i = 0; i < p_array.size(); i++) {
        outlines.write[i] = p_array[i];
    }
}

Array NavigationPolygon::_get_outlines() const {
    Array out;
    ERR_FAIL_COND_V(out.resize(outlines.size()) != OK, Array());
    for (int i = 0; i < outlines.size(); i++) {
        out[i] = outlines[i];
    }
    return out;
}

void NavigationPolygon::_bind_methods() {
    ClassDB::bind_method("set_vertices", &NavigationPolygon::set_vertices);
    ClassDB::bind_method("get_vertices", &NavigationPolygon::get_vertices);
    ClassDB::bind_method("add_polygon", &NavigationPolygon::add_polygon);
    ClassDB::bind_method("get_polygon_count", &NavigationPolygon::get_polygon_count);
    ClassDB::bind_method("get_polygon", &NavigationPolygon::get_polygon);
    ClassDB::bind_method("clear_polygons", &NavigationPolygon::clear_polygons);
    ClassDB::bind_method("get_mesh", &NavigationPolygon::get_mesh);
    ClassDB::bind_method("add_outline", &NavigationPolygon::add_outline);
    ClassDB::bind_method("add_outline_at_index", &NavigationPolygon::add_outline_at_index);
    ClassDB::bind_method("get_outline_count", &NavigationPolygon::get_outline_count);
    ClassDB::bind_method("set_outline", &NavigationPolygon::set_outline);
    ClassDB::bind_method("get_outline", &NavigationPolygon::get_outline);
    ClassDB::bind_method("remove_outline", &NavigationPolygon::remove_outline);
    ClassDB::bind_method("clear_outlines", &NavigationPolygon::clear_outlines);
    ClassDB::bind_method("make_polygons_from_outlines", &NavigationPolygon::make_polygons_from_outlines);
    // The underscored accessors are bound because the stored properties below name them as setter
    // and getter.
    ClassDB::bind_method("_set_polygons", &NavigationPolygon::_set_polygons);
    ClassDB::bind_method("_get_polygons", &NavigationPolygon::_get_polygons);
    ClassDB::bind_method("_set_outlines", &NavigationPolygon::_set_outlines);
    ClassDB::bind_method("_get_outlines", &NavigationPolygon::_get_outlines);

    const StringName polygon_class = get_class_static();
    // The three lists share a usage that keeps them out of the editor's property list. As polygons
    // are stored beside the outlines, a loaded resource is usable without a new partition.
    const uint32_t storage_usage = PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL;
    ClassDB::add_property(polygon_class,
                          PropertyInfo(Variant::POOL_VECTOR2_ARRAY, "vertices", PROPERTY_HINT_NONE, "", storage_usage),
                          "set_vertices", "get_vertices");
    ClassDB::add_property(polygon_class, PropertyInfo(Variant::ARRAY, "polygons", PROPERTY_HINT_NONE, "", storage_usage),
                          "_set_polygons", "_get_polygons");
    ClassDB::add_property(polygon_class, PropertyInfo(Variant::ARRAY, "outlines", PROPERTY_HINT_NONE, "", storage_usage),
                          "_set_outlines", "_get_outlines");
}

// -- NavigationPolygonInstance -------------------------------------------------------------------

namespace {

Navigation2DServer *ns2d() {
    return Navigation2DServer::get_singleton();
}

} // namespace

NavigationPolygonInstance::NavigationPolygonInstance() {
    // Without this the node would get no NOTIFICATION_TRANSFORM_CHANGED, and the region would not
    // follow it.
    set_notify_transform(true);
    Navigation2DServer *server = ns2d();
    if (!server) {
        return; // a tool or test without servers
    }
    // The region is on no map yet; _join_map puts it on one once the node is enabled and in the
    // tree.
    region = server->region_create();
    server->region_set_enter_cost(region, 0.0f);
    server->region_set_travel_cost(region, 1.0f);
}

NavigationPolygonInstance::~NavigationPolygonInstance() {
    if (ns2d() && region.is_valid()) {
        ns2d()->free(region);
    }
    // The resource may be shared and outlive this node, so the connection is taken down here.
    if (navpoly.is_valid() && navpoly->is_connected("changed", this, "_navpoly_changed")) {
        navpoly->disconnect("changed", this, "_navpoly_changed");
    }
}

RID NavigationPolygonInstance::_tree_map() const {
    // A Navigation2D ancestor comes before the world's own map. With neither, the empty handle
    // means no map.
    if (navigation) {
        return navigation->get_rid();
    }
    const Ref<World2D> world = get_world_2d();
    return world.is_valid() ? world->get_navigation_map() : RID();
}

void NavigationPolygonInstance::_join_map() {
    if (!ns2d()) {
        return;
    }
    ns2d()->region_set_map(region, _tree_map());
    (void)ns2d()->connect("map_changed", this, "_map_changed");
}

void NavigationPolygonInstance::_leave_map() {
    if (!ns2d()) {
        return;
    }
    ns2d()->region_set_map(region, RID());
    // Checked first, because the result of the connect in _join_map is ignored and the connection
    // may not exist.
    if (ns2d()->is_connected("map_changed", this, "_map_changed")) {
        ns2d()->disconnect("map_changed", this, "_map_changed");
    }
}

void NavigationPolygonInstance::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            // The nearest Navigation2D along an unbroken chain of 2D nodes.
            Node *current = this;
            // navigation is assigned on every pass, so it ends up null when no match is found. A
            // plain Node between this node and a Navigation2D ends the climb, and the region then
            // joins the world's map instead.
            while (current) {
                navigation = Object::cast_to<Navigation2D>(current);
                if (navigation) {
                    break;
                }
                current = current->get_parent();
                if (!Object::cast_to<Node2D>(current)) {
                    break;
                }
            }
            // The ancestor is remembered even while disabled, so that set_enabled can join the
            // right map later without a new search.
            if (enabled) {
                _join_map();
            }
        } break;
        case NOTIFICATION_EXIT_TREE:
            // Whichever map the region joined, the world's included, it leaves with the node: a
            // region kept on a map by a node outside the tree would still steer paths.
            if (enabled) {
                _leave_map();
            }
            // The ancestor may be freed or be a different one by the next entry, which searches
            // again.
            navigation = nullptr;
            break;
        case NOTIFICATION_TRANSFORM_CHANGED:
            if (ns2d()) {
                // Sent while disabled as well, so the region already has the current place when it
                // joins a map.
                ns2d()->region_set_transform(region, get_global_transform());
            }
            break;
        default: break;
    }
}

void NavigationPolygonInstance::set_enabled(bool p_enabled) {
    // Returning on an unchanged value keeps _join_map from connecting to "map_changed" a second
    // time.
    if (enabled == p_enabled) {
        return;
    }
    enabled = p_enabled;
    // Outside the tree only the flag is kept; NOTIFICATION_ENTER_TREE reads it and joins then.
    if (!is_inside_tree()) {
        return;
    }
    if (enabled) {
        _join_map();
    } else {
        _leave_map();
    }
}

void NavigationPolygonInstance::set_navigation_layers(uint32_t p_layers) {
    navigation_layers = p_layers;
    if (!ns2d()) {
        return;
    }
    ns2d()->region_set_navigation_layers(region, navigation_layers);
}

void NavigationPolygonInstance::set_enter_cost(float p_enter_cost) {
    // Zero is accepted. A negative cost is reported and leaves both the field and the region
    // unchanged.
    ERR_FAIL_COND_MSG(p_enter_cost < 0.0, "The enter_cost must be positive.");
    enter_cost = MAX(p_enter_cost, 0.0f);
    if (!ns2d()) {
        return;
    }
    ns2d()->region_set_enter_cost(region, p_enter_cost);
}

void NavigationPolygonInstance::set_travel_cost(float p_travel_cost) {
    ERR_FAIL_COND_MSG(p_travel_cost < 0.0, "The travel_cost must be positive.");
    travel_cost = MAX(p_travel_cost, 0.0f);
    if (!ns2d()) {
        return;
    }
    ns2d()->region_set_travel_cost(region, travel_cost);
}

void NavigationPolygonInstance::set_navigation_polygon(const Ref<NavigationPolygon> &p_navpoly) {
    if (p_navpoly == navpoly) {
        return;
    }
    // The old resource must be let go before the reference is replaced, or its later changes would
    // still call this node.
    if (navpoly.is_valid() && navpoly->is_connected("changed", this, "_navpoly_changed")) {
        navpoly->disconnect("changed", this, "_navpoly_changed");
    }
    navpoly = p_navpoly;
    if (ns2d()) {
        // Sent for an empty reference too: _navpoly_changed skips that case, so this is the call
        // that tells the server the polygon was removed.
        ns2d()->region_set_navpoly(region, navpoly);
    }
    if (navpoly.is_valid()) {
        (void)navpoly->connect("changed", this, "_navpoly_changed");
    }
    _navpoly_changed();
}

void NavigationPolygonInstance::_navpoly_changed() {
    if (navpoly.is_valid() && ns2d()) {
        // The reference is the same one as before; passing it again is how the region learns of
        // the new content.
        ns2d()->region_set_navpoly(region, navpoly);
    }
}

void NavigationPolygonInstance::_map_changed(RID p_map) {
    if (!enabled) {
        return;
    }
    // The server's signal carries the changed map, and changes of maps this node does not use are
    // ignored. The ancestor's map is compared first, then the world's.
    if (navigation && navigation->get_rid() == p_map) {
        update();
        return;
    }
    // The world is looked up only inside the tree, as a signal may arrive while the node is
    // outside it.
    if (!is_inside_tree()) {
        return;
    }
    const Ref<World2D> world = get_world_2d();
    if (world.is_valid() && world->get_navigation_map() == p_map) {
        update();
    }
}

String NavigationPolygonInstance::get_configuration_warning() const {
    // A hidden node, or one outside the tree, reports no warning at all.
    if (!is_visible_in_tree() || !is_inside_tree()) {
        return String();
    }
    String warning = Node2D::get_configuration_warning();
    if (navpoly.is_null() && !warning.empty()) {
        warning += "\n\n";
    }
    return warning;
}

void NavigationPolygonInstance::_bind_methods() {
    ClassDB::bind_method("set_navigation_polygon", &NavigationPolygonInstance::set_navigation_polygon);
    ClassDB::bind_method("get_navigation_polygon", &NavigationPolygonInstance::get_navigation_polygon);
    ClassDB::bind_method("set_enabled", &NavigationPolygonInstance::set_enabled);
    ClassDB::bind_method("is_enabled", &NavigationPolygonInstance::is_enabled);
    ClassDB::bind_method("set_navigation_layers", &NavigationPolygonInstance::set_navigation_layers);
    ClassDB::bind_method("get_navigation_layers", &NavigationPolygonInstance::get_navigation_layers);
    ClassDB::bind_method("get_region_rid", &NavigationPolygonInstance::get_region_rid);
    ClassDB::bind_method("set_enter_cost", &NavigationPolygonInstance::set_enter_cost);
    ClassDB::bind_method("get_enter_cost", &NavigationPolygonInstance::get_enter_cost);
    ClassDB::bind_method("set_travel_cost", &NavigationPolygonInstance::set_travel_cost);
    ClassDB::bind_method("get_travel_cost", &NavigationPolygonInstance::get_travel_cost);
    // The two signal handlers are bound because connect and disconnect refer to them by name;
    // renaming one means changing those strings as well.
    ClassDB::bind_method("_navpoly_changed", &NavigationPolygonInstance::_navpoly_changed);
    ClassDB::bind_method("_map_changed", &NavigationPolygonInstance::_map_changed);

    const StringName cls = get_class_static();
    ClassDB::add_property(cls,
                          PropertyInfo(Variant::OBJECT, "navpoly", PROPERTY_HINT_RESOURCE_TYPE, "NavigationPolygon"),
                          "set_navigation_polygon", "get_navigation_polygon");
    ClassDB::add_property(cls, PropertyInfo(Variant::BOOL, "enabled"), "set_enabled", "is_enabled");
    ClassDB::add_property(cls, PropertyInfo(Variant::INT, "navigation_layers", PROPERTY_HINT_LAYERS_2D_NAVIGATION),
                          "set_navigation_layers", "get_navigation_layers");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "enter_cost"), "set_enter_cost", "get_enter_cost");
    ClassDB::add_property(cls, PropertyInfo(Variant::REAL, "travel_cost"), "set_travel_cost", "get_travel_cost");
}
