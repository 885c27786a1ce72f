#include "modules/navigation/nav_map.h"

#include <queue>

#include "core/math/face3.h"
#include "core/math/plane.h"
#include "core/templates/map.h"
#include "modules/navigation/nav_region.h"
#include "modules/navigation/rvo_agent.h"

// Sections: settings and membership; sync; avoidance; path query; closest point.

namespace {

// One report per process run: a third edge on one key means the mesh was made for other cells.
bool report_third_edge = true;

} // namespace

void NavMap::set_up(const Vector3 &p_up) {
    up = p_up;
    rebuild_polygons = true;
}

void NavMap::set_cell_size(float p_size) {
    cell_size = p_size;
    rebuild_polygons = true;
}

void NavMap::set_cell_height(float p_height) {
    cell_height = p_height;
    rebuild_polygons = true;
}

void NavMap::set_edge_connection_margin(float p_margin) {
    edge_connection_margin = p_margin;
    rebuild_links = true;
}

void NavMap::add_region(NavRegion *p_region) {
    regions.push_back(p_region);
    rebuild_links = true;
}

void NavMap::remove_region(NavRegion *p_region) {
    for (uint32_t i = 0; i < regions.size(); i++) {
        if (regions[i] == p_region) {
            regions.remove(i);
            rebuild_links = true;
            return;
        }
    }
}

bool NavMap::has_agent(RvoAgent *p_agent) const {
    return agents.find(p_agent) >= 0;
}

void NavMap::add_agent(RvoAgent *p_agent) {
    if (!has_agent(p_agent)) {
        agents.push_back(p_agent);
        agents_changed = true;
    }
}

void NavMap::remove_agent(RvoAgent *p_agent) {
    remove_agent_as_controlled(p_agent);
    const int64_t at = agents.find(p_agent);
    if (at >= 0) {
        agents.remove(uint32_t(at));
        agents_changed = true;
    }
}

void NavMap::set_agent_as_controlled(RvoAgent *p_agent) {
    if (controlled_agents.find(p_agent) >= 0) {
        return;
    }
    ERR_FAIL_COND(!has_agent(p_agent));
    controlled_agents.push_back(p_agent);
}

void NavMap::remove_agent_as_controlled(RvoAgent *p_agent) {
    const int64_t at = controlled_agents.find(p_agent);
    if (at >= 0) {
        controlled_agents.remove(uint32_t(at));
    }
}

NavMap::~NavMap() {
    worker_pool.finish();
}

// -- Sync ----------------------------------------------------------------------------------------------

void NavMap::sync() {
    if (rebuild_polygons) {
        for (uint32_t ri = 0; ri < regions.size(); ri++) {
            NavRegion *region = regions[ri];
            region->scratch_polygons();
        }
        rebuild_links = true;
    }
    for (uint32_t ri = 0; ri < regions.size(); ri++) {
        NavRegion *region = regions[ri];
        if (region->sync()) {
            rebuild_links = true;
        }
    }

    if (rebuild_links) {
        int count = 0;
        for (uint32_t ri = 0; ri < regions.size(); ri++) {
            NavRegion *region = regions[ri];
            region->get_connections().clear();
            count += region->get_polygons().size();
        }
        polygons.clear();
        ERR_FAIL_COND(polygons.resize(count) != OK);
        int at = 0;
        for (uint32_t ri = 0; ri < regions.size(); ri++) {
            NavRegion *region = regions[ri];
            const Vector<nav::Polygon> &own = region->get_polygons();
            for (int i = 0; i < own.size(); i++) {
                polygons.write[at++] = own[i];
            }
        }

        nav::Polygon *polys = polygons.ptrw();
        Map<nav::EdgeKey, LocalVector<nav::Connection>> connections;
        for (int k = 0; k < polygons.size(); k++) {
            nav::Polygon &poly = polys[k];
            const int n = poly.points.size();
            for (int p = 0; p < n; p++) {
                const int next = (p + 1) % n;
                const nav::EdgeKey key(poly.points[p].key, poly.points[next].key);
                LocalVector<nav::Connection> &list = connections[key];
                if (list.size() < 2) {
                    nav::Connection c;
                    c.polygon = &poly;
                    c.edge = p;
                    c.pathway_start = poly.points[p].pos;
                    c.pathway_end = poly.points[next].pos;
                    list.push_back(c);
                } else if (report_third_edge) {
                    report_third_edge = false;
                    ERR_PRINT("Attempted to merge a navigation mesh triangle edge with another already-merged edge. "
                              "This happens when the current `cell_size` is different from the one used to "
                              "generate the navigation mesh. This will cause navigation problems.");
                }
            }
        }

        LocalVector<nav::Connection> free_edges;
        for (Map<nav::EdgeKey, LocalVector<nav::Connection>>::Element *E = connections.front(); E; E = E->next()) {
            const LocalVector<nav::Connection> &list = E->get();
            if (list.size() == 2) {
                const nav::Connection &c1 = list[0];
                const nav::Connection &c2 = list[1];
                (void)c1.polygon->edges.write[c1.edge].connections.push_back(c2);
                (void)c2.polygon->edges.write[c2.edge].connections.push_back(c1);
            } else {
                free_edges.push_back(list[0]);
            }
        }

        for (uint32_t i = 0; i < free_edges.size(); i++) {
            const nav::Connection &free_edge = free_edges[i];
            const nav::Polygon *fp = free_edge.polygon;
            const Vector3 p1 = fp->points[free_edge.edge].pos;
            const Vector3 p2 = fp->points[(free_edge.edge + 1) % fp->points.size()].pos;
            const Vector3 d = p2 - p1;
            for (uint32_t j = 0; j < free_edges.size(); j++) {
                const nav::Connection &other = free_edges[j];
                if (i == j || fp->owner == other.polygon->owner) {
                    continue;
                }
                const nav::Polygon *op = other.polygon;
                const Vector3 o1 = op->points[other.edge].pos;
                const Vector3 o2 = op->points[(other.edge + 1) % op->points.size()].pos;
                const float dd = d.dot(d);
                if (dd == 0.0f) {
                    continue; // a degenerate edge has no direction to project on
                }
                const float s = (o1 - p1).dot(d) / dd;
                const float e = (o2 - p1).dot(d) / dd;
                if ((s < 0 && e < 0) || (s > 1 && e > 1)) {
                    continue;
                }
                const Vector3 self1 = p1 + d * CLAMP(s, 0.0f, 1.0f);
                Vector3 other1 = o1;
                if (s < 0 || s > 1) {
                    other1 = o1 + (o2 - o1) * float((1.0 - s) / (double(e) - s));
                }
                if (other1.distance_to(self1) > edge_connection_margin) {
                    continue;
                }
                const Vector3 self2 = p1 + d * CLAMP(e, 0.0f, 1.0f);
                Vector3 other2 = o2;
                if (e < 0 || e > 1) {
                    other2 = o1 + (o2 - o1) * float((0.0 - s) / (double(e) - s));
                }
                if (other2.distance_to(self2) > edge_connection_margin) {
                    continue;
                }
                nav::Connection bridge = other;
                bridge.pathway_start = (self1 + other1) / 2.0f;
                bridge.pathway_end = (self2 + other2) / 2.0f;
                (void)free_edge.polygon->edges.write[free_edge.edge].connections.push_back(bridge);
                (void)fp->owner->get_connections().push_back(bridge);
            }
        }
        update_id = (update_id + 1) % 9999999;
    }

    if (agents_changed) {
        LocalVector<rvo::AgentState *> states;
        states.resize(agents.size());
        for (uint32_t i = 0; i < agents.size(); i++) {
            states[i] = agents[i]->get_agent();
        }
        agent_tree.build(states);
    }

    rebuild_polygons = false;
    rebuild_links = false;
    agents_changed = false;
}

// -- Avoidance -----------------------------------------------------------------------------------------

void NavMap::compute_single_step(uint32_t p_index, RvoAgent **p_agents) {
    p_agents[p_index]->get_agent()->compute_new_velocity(agent_tree, step_delta);
}

void NavMap::step(float p_delta) {
    step_delta = p_delta;
    if (controlled_agents.empty()) {
        return;
    }
    if (worker_pool.get_thread_count() == 0) {
        worker_pool.init(); // once per map, kept until the map goes
    }
    if (controlled_agents.size() == 1 || worker_pool.get_thread_count() == 0) {
        // One agent is not worth waking a worker for; without threads to be had, solve them here.
        for (uint32_t i = 0; i < controlled_agents.size(); i++) {
            compute_single_step(i, controlled_agents.ptr());
        }
        return;
    }
    worker_pool.do_work(controlled_agents.size(), this, &NavMap::compute_single_step, controlled_agents.ptr());
}

void NavMap::dispatch_callbacks() {
    // The count is read again for each agent: a call may change the list through the server.
    for (uint32_t i = 0; i < controlled_agents.size(); i++) {
        controlled_agents[i]->dispatch_callback();
    }
}

// -- Path query ----------------------------------------------------------------------------------------

struct NavMap::SearchPoly {
    uint32_t index = 0;
    const nav::Polygon *polygon = nullptr;
    int back_navigation_poly_id = -1; // -1: the start
    uint32_t back_edge = 0xFFFFFFFF;
    Vector3 back_pathway_start;
    Vector3 back_pathway_end;
    Vector3 entry_point;
    float cost_so_far = 0.0f;
};

namespace {

// The point of the polygon's fan triangles nearest to p_point, when nearer than r_distance.
bool nearest_on_polygon(const nav::Polygon &p_polygon, const Vector3 &p_point, Vector3 &r_point, float &r_distance) {
    bool found = false;
    for (int j = 2; j < p_polygon.points.size(); j++) {
        const Face3 face(p_polygon.points[0].pos, p_polygon.points[j - 1].pos, p_polygon.points[j].pos);
        const Vector3 spoint = face.get_closest_point_to(p_point);
        const float dpoint = spoint.distance_to(p_point);
        if (dpoint < r_distance) {
            r_distance = dpoint;
            r_point = spoint;
            found = true;
        }
    }
    return found;
}

Vector3 nearest_on_segment(const Vector3 &p_start, const Vector3 &p_end, const Vector3 &p_point) {
    const Vector3 d = p_end - p_start;
    const float dd = d.dot(d);
    if (dd < 1e-20f) {
        return p_start;
    }
    const float t = (p_point - p_start).dot(d) / dd;
    if (t <= 0.0f) {
        return p_start;
    }
    if (t >= 1.0f) {
        return p_end;
    }
    return p_start + d * t;
}

inline Vector3 funnel_cross(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
    return (p_c - p_a).cross(p_b - p_a);
}

} // namespace

void NavMap::_clip_path(const LocalVector<SearchPoly> &p_search, Vector<Vector3> &r_path, const SearchPoly *p_from,
                        const Vector3 &p_to_point, const SearchPoly *p_to) const {
    const Vector3 from = r_path[r_path.size() - 1];
    if (from.is_equal_approx(p_to_point)) {
        return;
    }
    Plane cut_plane;
    cut_plane.normal = (from - p_to_point).cross(up);
    if (cut_plane.normal == Vector3()) {
        return;
    }
    cut_plane.normal.normalize();
    cut_plane.d = cut_plane.normal.dot(from);

    while (p_from != p_to) {
        const Vector3 pathway_start = p_from->back_pathway_start;
        const Vector3 pathway_end = p_from->back_pathway_end;
        ERR_FAIL_COND(p_from->back_navigation_poly_id == -1);
        p_from = &p_search[p_from->back_navigation_poly_id];
        if (pathway_start.is_equal_approx(pathway_end)) {
            continue;
        }
        Vector3 inters;
        if (cut_plane.intersects_segment(pathway_start, pathway_end, &inters)) {
            if (!inters.is_equal_approx(p_to_point) && !inters.is_equal_approx(r_path[r_path.size() - 1])) {
                (void)r_path.push_back(inters);
            }
        }
    }
}

Vector<Vector3> NavMap::get_path(const Vector3 &p_origin, const Vector3 &p_destination, bool p_optimize,
                                 uint32_t p_navigation_layers) const {
    if (polygons.empty()) {
        return Vector<Vector3>();
    }

    const nav::Polygon *begin_poly = nullptr;
    const nav::Polygon *end_poly = nullptr;
    Vector3 begin_point;
    Vector3 end_point;
    float begin_d = 1e20f;
    float end_d = 1e20f;
    for (int i = 0; i < polygons.size(); i++) {
        const nav::Polygon &p = polygons[i];
        if (!(p.owner->get_navigation_layers() & p_navigation_layers) || p.points.size() < 3) {
            continue;
        }
        if (nearest_on_polygon(p, p_origin, begin_point, begin_d)) {
            begin_poly = &p;
        }
        if (nearest_on_polygon(p, p_destination, end_point, end_d)) {
            end_poly = &p;
        }
    }
    if (!begin_poly || !end_poly) {
        return Vector<Vector3>();
    }
    if (begin_poly == end_poly) {
        Vector<Vector3> path;
        (void)path.push_back(begin_point);
        (void)path.push_back(end_point);
        return path;
    }

    LocalVector<SearchPoly> search;
    search.reserve(uint32_t(polygons.size() * 0.75f));
    {
        SearchPoly start;
        start.polygon = begin_poly;
        start.back_pathway_start = begin_point;
        start.back_pathway_end = begin_point;
        start.entry_point = begin_point;
        search.push_back(start);
    }
    // The records still to visit, cheapest first and, among equal costs, the one reached first
    // (records are appended in the order they are reached). An entry is stale once its record was
    // expanded or re-costed since it was pushed.
    struct Candidate {
        float cost;
        uint32_t index;
        uint32_t version;
        bool operator<(const Candidate &p_other) const {
            return cost != p_other.cost ? cost > p_other.cost : index > p_other.index;
        }
    };
    std::priority_queue<Candidate> to_visit;
    LocalVector<uint32_t> versions;
    LocalVector<uint8_t> waiting; // 1 while the record is in the to-visit set
    uint32_t waiting_count = 0;
    // Each polygon's record, by its place in the map's list: -1 while unreached.
    LocalVector<int> record_of;
    record_of.resize(polygons.size());
    const nav::Polygon *first_polygon = polygons.ptr();
    const auto reset_records = [&]() {
        for (uint32_t i = 0; i < record_of.size(); i++) {
            record_of[i] = -1;
        }
        record_of[uint32_t(begin_poly - first_polygon)] = 0;
        versions.clear();
        versions.push_back(0);
        waiting.clear();
        waiting.push_back(1);
        waiting_count = 1;
        to_visit = std::priority_queue<Candidate>();
    };
    const auto candidate_cost = [&end_point](const SearchPoly &p_record) {
        const float cost = p_record.cost_so_far +
                           p_record.entry_point.distance_to(end_point) * p_record.polygon->owner->get_travel_cost();
        return cost == cost ? cost : 1e30f; // a NaN never qualifies
    };
    reset_records();

    bool is_reachable = true;
    const SearchPoly *previous = nullptr;
    const nav::Polygon *fallback_polygon = nullptr;
    float fallback_score = 1e30f;
    int least_cost_id = 0;

    while (true) {
        // Expand the record at least_cost_id. Copied: appending may move the list.
        const SearchPoly least = search[least_cost_id];
        const nav::Polygon *least_poly = least.polygon;
        for (int e = 0; e < least_poly->edges.size(); e++) {
            const Vector<nav::Connection> &edge_connections = least_poly->edges[e].connections;
            for (int c = 0; c < edge_connections.size(); c++) {
                const nav::Connection &connection = edge_connections[c];
                if (!(p_navigation_layers & connection.polygon->owner->get_navigation_layers())) {
                    continue;
                }
                const float travel = least_poly->owner->get_travel_cost();
                float enter = 0.0f;
                if (previous && previous->polygon->owner->self != least_poly->owner->self) {
                    enter = least_poly->owner->get_enter_cost();
                }
                previous = &search[least_cost_id];

                const Vector3 new_entry =
                    nearest_on_segment(connection.pathway_start, connection.pathway_end, least.entry_point);
                const float new_cost = least.entry_point.distance_to(new_entry) * travel + enter + least.cost_so_far;

                const int found = record_of[uint32_t(connection.polygon - first_polygon)];
                if (found != -1) {
                    SearchPoly &record = search[found];
                    if (new_cost < record.cost_so_far) {
                        record.back_navigation_poly_id = least_cost_id;
                        record.back_edge = connection.edge;
                        record.back_pathway_start = connection.pathway_start;
                        record.back_pathway_end = connection.pathway_end;
                        record.cost_so_far = new_cost;
                        record.entry_point = new_entry;
                        if (waiting[found]) {
                            to_visit.push({candidate_cost(record), uint32_t(found), ++versions[found]});
                        }
                    }
                    continue;
                }
                SearchPoly record;
                record.index = search.size();
                record.polygon = connection.polygon;
                record.back_navigation_poly_id = least_cost_id;
                record.back_edge = connection.edge;
                record.back_pathway_start = connection.pathway_start;
                record.back_pathway_end = connection.pathway_end;
                record.entry_point = new_entry;
                record.cost_so_far = new_cost;
                search.push_back(record);
                record_of[uint32_t(connection.polygon - first_polygon)] = int(record.index);
                versions.push_back(0);
                waiting.push_back(1);
                waiting_count++;
                to_visit.push({candidate_cost(record), record.index, 0});
                previous = &search[least_cost_id]; // the list may have moved
            }
        }

        if (waiting[least_cost_id]) {
            waiting[least_cost_id] = 0;
            waiting_count--;
        }

        if (waiting_count == 0) {
            // The end cannot be reached: aim at the reached polygon nearest to the destination.
            if (!is_reachable) {
                ERR_PRINT("It's not expect to not find the most reachable polygons");
                return Vector<Vector3>();
            }
            is_reachable = false;
            if (!fallback_polygon) {
                return Vector<Vector3>();
            }
            end_poly = fallback_polygon;
            float end_distance = 1e20f;
            (void)nearest_on_polygon(*end_poly, p_destination, end_point, end_distance);
            const SearchPoly start = search[0];
            search.clear();
            search.push_back(start);
            reset_records();
            least_cost_id = 0;
            previous = nullptr;
            fallback_polygon = nullptr;
            continue;
        }

        // The first waiting record of least cost.
        least_cost_id = -1;
        while (!to_visit.empty()) {
            const Candidate top = to_visit.top();
            if (!waiting[top.index] || versions[top.index] != top.version) {
                to_visit.pop();
                continue;
            }
            if (top.cost < 1e30f) {
                least_cost_id = int(top.index);
            }
            break;
        }
        if (least_cost_id == -1) {
            ERR_PRINT("Condition \"least_cost_id == -1\" is true. Breaking.");
            return Vector<Vector3>();
        }
        const SearchPoly &chosen = search[least_cost_id];
        if (is_reachable) {
            const float d = chosen.entry_point.distance_to(p_destination) * chosen.polygon->owner->get_travel_cost();
            if (fallback_score > d) {
                fallback_score = d;
                fallback_polygon = chosen.polygon;
            }
        }
        if (chosen.polygon == end_poly) {
            break;
        }
    }

    Vector<Vector3> path;
    if (p_optimize) {
        Vector3 apex_point = end_point;
        Vector3 portal_left = apex_point;
        Vector3 portal_right = apex_point;
        const SearchPoly *left_poly = &search[least_cost_id];
        const SearchPoly *right_poly = left_poly;
        const SearchPoly *apex_poly = left_poly;
        const SearchPoly *p = left_poly;
        (void)path.push_back(end_point);
        while (p) {
            Vector3 left = p->back_pathway_start;
            Vector3 right = p->back_pathway_end;
            if (funnel_cross(apex_point, left, right).dot(up) < 0) {
                SWAP(left, right);
            }
            bool skip = false;
            if (funnel_cross(apex_point, portal_left, left).dot(up) >= 0) {
                if (portal_left == apex_point || funnel_cross(apex_point, left, portal_right).dot(up) > 0) {
                    left_poly = p;
                    portal_left = left;
                } else {
                    _clip_path(search, path, apex_poly, portal_right, right_poly);
                    apex_point = portal_right;
                    p = right_poly;
                    left_poly = p;
                    apex_poly = p;
                    portal_left = apex_point;
                    portal_right = apex_point;
                    (void)path.push_back(apex_point);
                    skip = true;
                }
            }
            if (!skip && funnel_cross(apex_point, portal_right, right).dot(up) <= 0) {
                if (portal_right == apex_point || funnel_cross(apex_point, right, portal_left).dot(up) < 0) {
                    right_poly = p;
                    portal_right = right;
                } else {
                    _clip_path(search, path, apex_poly, portal_left, left_poly);
                    apex_point = portal_left;
                    p = left_poly;
                    right_poly = p;
                    apex_poly = p;
                    portal_right = apex_point;
                    portal_left = apex_point;
                    (void)path.push_back(apex_point);
                }
            }
            p = p->back_navigation_poly_id != -1 ? &search[p->back_navigation_poly_id] : nullptr;
        }
        if (path[path.size() - 1] != begin_point) {
            (void)path.push_back(begin_point);
        }
    } else {
        (void)path.push_back(end_point);
        const SearchPoly *p = &search[least_cost_id];
        while (p->back_navigation_poly_id != -1) {
            const nav::Polygon *poly = p->polygon;
            const int n = poly->points.size();
            (void)path.push_back((poly->points[p->back_edge].pos + poly->points[(p->back_edge + 1) % n].pos) * 0.5f);
            p = &search[p->back_navigation_poly_id];
        }
        (void)path.push_back(begin_point);
    }
    path.invert();
    return path;
}

// -- Closest point -------------------------------------------------------------------------------------

nav::ClosestPointResult NavMap::get_closest_point_info(const Vector3 &p_point) const {
    nav::ClosestPointResult result;
    float closest = 1e20f;
    for (int i = 0; i < polygons.size(); i++) {
        const nav::Polygon &p = polygons[i];
        for (int j = 2; j < p.points.size(); j++) {
            const Face3 face(p.points[0].pos, p.points[j - 1].pos, p.points[j].pos);
            const Vector3 inters = face.get_closest_point_to(p_point);
            const float d = inters.distance_squared_to(p_point);
            if (d < closest) {
                result.point = inters;
                Vector3 normal = (face.vertex[0] - face.vertex[2]).cross(face.vertex[0] - face.vertex[1]);
                result.normal = normal.length_squared() > 0 ? normal.normalized() : Vector3();
                result.owner = p.owner->self;
                closest = d;
            }
        }
    }
    return result;
}
