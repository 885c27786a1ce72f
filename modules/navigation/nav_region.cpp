/*
 * Turns a region's navigation mesh into world-space polygons that a navigation map can link
 * together. The setters here store a value and mark the polygons dirty; the rebuild waits for
 * sync, which runs update_polygons and reports whether it did. The up vector and cell sizes come
 * from the map, so a region without a map ends with no polygons. The connection getters give zero
 * or an empty vector while no map is set.
 */
#include "modules/navigation/nav_region.h"

#include "modules/navigation/nav_map.h"

void NavRegion::set_map(NavMap *p_map) {
    map = p_map;
    polygons_dirty = true;
    // Each connection points into the polygon list of a map, so the list is dropped as soon as
    // there is no map.
    if (!map) {
        connections.clear();
    }
}

void NavRegion::set_transform(const Transform &p_transform) {
    transform = p_transform;
    polygons_dirty = true;
}

void NavRegion::set_mesh(const Ref<NavigationMesh> &p_mesh) {
    mesh = p_mesh;
    polygons_dirty = true;
}

int NavRegion::get_connections_count() const {
    return map ? connections.size() : 0;
}

Vector3 NavRegion::get_connection_pathway_start(int p_connection_id) const {
    ERR_FAIL_COND_V(!map, Vector3());
    ERR_FAIL_INDEX_V(p_connection_id, connections.size(), Vector3());
    return connections[p_connection_id].pathway_start;
}

Vector3 NavRegion::get_connection_pathway_end(int p_connection_id) const {
    ERR_FAIL_COND_V(!map, Vector3());
    ERR_FAIL_INDEX_V(p_connection_id, connections.size(), Vector3());
    return connections[p_connection_id].pathway_end;
}

bool NavRegion::sync() {
    if (!polygons_dirty) {
        return false;
    }
    update_polygons();
    return true;
}

void NavRegion::update_polygons() {
    polygons.clear();
    // The flag falls before the early returns and error exits, so a region without a map, or with
    // a refused mesh, is not rebuilt until something marks it dirty again.
    polygons_dirty = false;
    if (!map || mesh.is_null()) {
        return;
    }
    const PoolVector<Vector3> vertices = mesh->get_vertices();
    const int len = vertices.size();
    if (len == 0) {
        return;
    }
    PoolVector<Vector3>::Read vertex = vertices.read();
    const Vector3 up = map->get_up();
    const float cell_size = map->get_cell_size();
    const float cell_height = map->get_cell_height();

    Vector<nav::Polygon> built;
    for (int i = 0; i < mesh->get_polygon_count(); i++) {
        const Vector<int> &indices = mesh->get_polygon_indices(i);
        const int n = indices.size();
        nav::Polygon polygon;
        polygon.owner = this;
        ERR_FAIL_COND(polygon.points.resize(n) != OK);
        ERR_FAIL_COND(polygon.edges.resize(n) != OK);
        Vector3 sum;
        float area = 0.0f;
        for (int j = 0; j < n; j++) {
            const int idx = indices[j];
            if (idx < 0 || idx >= len) {
                // The polygons built so far are kept; this one and the rest never reach the map,
                // whose queries read every polygon's owner.
                polygons = built;
                ERR_FAIL_MSG("The navigation mesh set in this region is not valid!");
            }
            const Vector3 pos = transform.xform(vertex[idx]);
            if (!nav::has_point_key(pos, cell_size, cell_height)) {
                // Its cell index does not fit: it could share a key with a point far away (or
                // have none at all), so the whole mesh is refused.
                polygons.clear();
                ERR_FAIL_MSG("The navigation mesh set in this region has a vertex outside the cells of its map "
                             "(too far from the origin for the cell size, or not finite); it is refused.");
            }
            polygon.points.write[j].pos = pos;
            polygon.points.write[j].key = nav::make_point_key(pos, cell_size, cell_height);
            sum += pos;
            if (j >= 2) {
                // Both earlier corners passed the range check in previous passes. With up (0,1,0),
                // the corners (0,0,0), (0,0,1), (1,0,1) add +1, so the polygon counts as
                // clockwise; in reverse order they add -1.
                const Vector3 epa = transform.xform(vertex[indices[j - 2]]);
                const Vector3 epb = transform.xform(vertex[indices[j - 1]]);
                area += up.dot((epb - epa).cross(pos - epa));
            }
        }
        polygon.clockwise = area > 0.0f;
        // A polygon without corners keeps its default centre, which avoids a division by zero.
        if (n > 0) {
            polygon.center = sum / float(n);
        }
        ERR_FAIL_COND(built.push_back(polygon) != OK);
    }
    polygons = built;
}
