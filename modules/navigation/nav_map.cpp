#include "modules/navigation/nav_map.h"

#include <algorithm>
#include <cstring>

#include "core/math/face3.h"
#include "core/math/geometry.h"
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
            // The joined polygons name the region as their owner, and it may be freed before the
            // next sync (an inactive map is not synchronised by the step): queries find nothing
            // until then.
            polygons.clear();
            links.clear();
            link_begin.clear();
            polygon_nodes.clear();
            polygon_order.clear();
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
        _prepare_queries();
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

namespace {

constexpr uint32_t NO_RECORD = 0xFFFFFFFF;

} // namespace

struct NavMap::SearchRecord {
    const NavRegion *owner = nullptr; // the polygon's, kept here to spare reading the polygon
    uint32_t polygon = 0;             // into `polygons`
    uint32_t back_record = NO_RECORD; // the record it was reached from; NO_RECORD: the start
    uint32_t back_link = NO_RECORD;   // into `links`, the link it was reached through
    uint32_t waiting = 1;             // while it is still to be expanded
    uint32_t open_key = 0;            // while waiting: the key of its current open-list entry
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

inline Vector3 funnel_cross(const Vector3 &p_a, const Vector3 &p_b, const Vector3 &p_c) {
    return (p_c - p_a).cross(p_b - p_a);
}

} // namespace

void NavMap::_get_pathway(const SearchRecord &p_record, const Vector3 &p_begin_point, Vector3 &r_start,
                          Vector3 &r_end) const {
    if (p_record.back_link == NO_RECORD) {
        r_start = p_begin_point;
        r_end = p_begin_point;
        return;
    }
    const Link &link = links.ptr()[p_record.back_link];
    r_start = link.pathway_start;
    r_end = link.pathway_end;
}

void NavMap::_clip_path(const LocalVector<SearchRecord> &p_search, Vector<Vector3> &r_path, const SearchRecord *p_from,
                        const Vector3 &p_to_point, const SearchRecord *p_to, const Vector3 &p_begin_point) const {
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
        Vector3 pathway_start, pathway_end;
        _get_pathway(*p_from, p_begin_point, pathway_start, pathway_end);
        ERR_FAIL_COND(p_from->back_record == NO_RECORD);
        p_from = &p_search[p_from->back_record];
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

namespace {

inline float box_gap_sq(const Vector3 &p_min, const Vector3 &p_max, const Vector3 &p_point) {
    float gap = 0.0f;
    for (int axis = 0; axis < 3; axis++) {
        const float below = p_min[axis] - p_point[axis];
        const float above = p_point[axis] - p_max[axis];
        const float d = MAX(0.0f, MAX(below, above));
        gap += d * d;
    }
    return gap;
}

// The open list of the path search: the waiting records, cheapest first and, among equal costs, the
// one reached first (records are numbered in the order they are reached). A binary heap of entries
// that each hold a cost and a record in one number. A record whose cost changes gets a new entry;
// its older one is stale (the record's key no longer matches it) and is dropped when it comes up.
// Taking the top leaves a hole at the root that the next entry fills by sinking from there: the
// entries an expansion adds are mostly near the cheapest, so this is shorter than moving the last
// entry to the root and back down.
class OpenList {
public:
    typedef uint64_t Entry;

private:
    // heap[0, count) are the entries and heap[count] is a sentinel no entry exceeds, so that the
    // second child can always be read.
    LocalVector<Entry> heap;
    uint32_t count = 0;
    bool hole = false; // heap[0] holds no entry

    static constexpr Entry SENTINEL = ~Entry(0);

    void sink(uint32_t p_at, Entry p_entry) {
        Entry *h = heap.ptr();
        const uint32_t n = count;
        while (true) {
            uint32_t child = 2 * p_at + 1;
            if (child >= n) {
                break;
            }
            child += h[child + 1] < h[child] ? 1 : 0; // the sentinel loses when there is no second
            if (!(h[child] < p_entry)) {
                break;
            }
            h[p_at] = h[child];
            p_at = child;
        }
        h[p_at] = p_entry;
    }
    void rise(uint32_t p_at, Entry p_entry) {
        Entry *h = heap.ptr();
        while (p_at > 0) {
            const uint32_t parent = (p_at - 1) / 2;
            if (!(p_entry < h[parent])) {
                break;
            }
            h[p_at] = h[parent];
            p_at = parent;
        }
        h[p_at] = p_entry;
    }

public:
    // The cost's bits, turned so that unsigned order is the order of the floats; -0 is made 0. An
    // entry holds them above its record, so that one comparison orders by cost, then by record.
    static uint32_t make_key(float p_cost) {
        const float cost = p_cost + 0.0f;
        uint32_t bits;
        memcpy(&bits, &cost, sizeof(bits));
        return bits ^ ((bits & 0x80000000u) ? 0xFFFFFFFFu : 0x80000000u);
    }
    static uint32_t key_of(Entry p_entry) { return uint32_t(p_entry >> 32); }
    static uint32_t record_of(Entry p_entry) { return uint32_t(p_entry); }

    void clear() {
        heap.clear();
        heap.push_back(SENTINEL);
        count = 0;
        hole = false;
    }
    bool empty() const { return count == 0; }
    // Only without a hole.
    Entry top() const { return heap.ptr()[0]; }
    void push(uint32_t p_key, uint32_t p_record) {
        const Entry entry = (Entry(p_key) << 32) | p_record;
        if (hole) {
            hole = false;
            sink(0, entry);
            return;
        }
        heap.ptr()[count] = entry;
        heap.push_back(SENTINEL);
        count++;
        rise(count - 1, entry);
    }
    // Takes the top entry away, leaving its place to the next push or fill.
    void pop() { hole = true; }
    // Closes a hole left by pop with the last entry.
    void fill() {
        if (!hole) {
            return;
        }
        hole = false;
        count--;
        const Entry last = heap.ptr()[count];
        heap.ptr()[count] = SENTINEL;
        heap.resize(count + 1);
        if (count > 0) {
            sink(0, last);
        }
    }
};

// What one thread's path queries reuse from query to query: emptied, never freed.
struct PathScratch {
    LocalVector<NavMap::SearchRecord> search;
    OpenList open;
    struct PolygonRecord {
        uint32_t stamp = 0;  // the query that set `record`
        uint32_t record = 0; // the polygon's record in that query
        float cost = 0.0f;   // that record's cost_so_far, where the search's links read it
    };
    LocalVector<PolygonRecord> record_of; // per polygon
    uint32_t stamp = 0;

    void reset_polygons(uint32_t p_count) {
        if (record_of.size() < p_count) {
            record_of.resize(p_count);
            for (uint32_t i = 0; i < p_count; i++) {
                record_of[i].stamp = 0;
            }
            stamp = 0;
        }
        stamp++;
        if (stamp == 0) { // wrapped: no stamp of an earlier query may match again
            for (uint32_t i = 0; i < record_of.size(); i++) {
                record_of[i].stamp = 0;
            }
            stamp = 1;
        }
    }
    void mark(uint32_t p_polygon, uint32_t p_record, float p_cost) {
        PolygonRecord &entry = record_of.ptr()[p_polygon];
        entry.record = p_record;
        entry.stamp = stamp;
        entry.cost = p_cost;
    }
};

thread_local PathScratch path_scratch;

} // namespace

void NavMap::_prepare_queries() {
    const uint32_t count = polygons.size();
    const nav::Polygon *first = polygons.ptr();
    link_begin.resize(count + 1);
    links.clear();
    coordinate_bound = 0.0f;
    LocalVector<Vector3> centers;
    centers.resize(count);
    polygon_order.clear();
    for (uint32_t i = 0; i < count; i++) {
        const nav::Polygon &poly = first[i];
        link_begin[i] = links.size();
        for (int e = 0; e < poly.edges.size(); e++) {
            const Vector<nav::Connection> &connections = poly.edges[e].connections;
            for (int c = 0; c < connections.size(); c++) {
                Link link;
                link.owner = connections[c].polygon->owner;
                link.polygon = uint32_t(connections[c].polygon - first);
                link.edge = connections[c].edge;
                link.pathway_start = connections[c].pathway_start;
                link.pathway_end = connections[c].pathway_end;
                link.direction = link.pathway_end - link.pathway_start;
                link.length_sq = link.direction.dot(link.direction);
                links.push_back(link);
            }
        }
        Vector3 box_min, box_max;
        for (int k = 0; k < poly.points.size(); k++) {
            const Vector3 &pos = poly.points[k].pos;
            coordinate_bound = MAX(coordinate_bound, MAX(Math::abs(pos.x), MAX(Math::abs(pos.y), Math::abs(pos.z))));
            if (k == 0) {
                box_min = box_max = pos;
                continue;
            }
            box_min = Vector3(MIN(box_min.x, pos.x), MIN(box_min.y, pos.y), MIN(box_min.z, pos.z));
            box_max = Vector3(MAX(box_max.x, pos.x), MAX(box_max.y, pos.y), MAX(box_max.z, pos.z));
        }
        centers[i] = (box_min + box_max) * 0.5f;
        if (poly.points.size() >= 3) {
            polygon_order.push_back(i); // smaller ones never serve a query
        }
    }
    link_begin[count] = links.size();
    polygon_nodes.clear();
    if (!polygon_order.empty()) {
        (void)_build_polygon_node(0, polygon_order.size(), centers);
    }
}

uint32_t NavMap::_build_polygon_node(uint32_t p_begin, uint32_t p_end, LocalVector<Vector3> &p_centers) {
    const uint32_t index = polygon_nodes.size();
    polygon_nodes.push_back(PolygonNode());
    Vector3 box_min, box_max, center_min, center_max;
    for (uint32_t t = p_begin; t < p_end; t++) {
        const nav::Polygon &poly = polygons[polygon_order[t]];
        const Vector3 &center = p_centers[polygon_order[t]];
        if (t == p_begin) {
            box_min = box_max = poly.points[0].pos;
            center_min = center_max = center;
        }
        for (int k = 0; k < poly.points.size(); k++) {
            const Vector3 &pos = poly.points[k].pos;
            box_min = Vector3(MIN(box_min.x, pos.x), MIN(box_min.y, pos.y), MIN(box_min.z, pos.z));
            box_max = Vector3(MAX(box_max.x, pos.x), MAX(box_max.y, pos.y), MAX(box_max.z, pos.z));
        }
        center_min = Vector3(MIN(center_min.x, center.x), MIN(center_min.y, center.y), MIN(center_min.z, center.z));
        center_max = Vector3(MAX(center_max.x, center.x), MAX(center_max.y, center.y), MAX(center_max.z, center.z));
    }
    polygon_nodes[index].box_min = box_min;
    polygon_nodes[index].box_max = box_max;
    polygon_nodes[index].begin = p_begin;
    polygon_nodes[index].end = p_end;
    if (p_end - p_begin <= 4) {
        return index;
    }
    const int axis = (center_max - center_min).max_axis();
    const uint32_t middle = (p_begin + p_end) / 2;
    uint32_t *order = polygon_order.ptr();
    std::nth_element(order + p_begin, order + middle, order + p_end, [&](uint32_t p_a, uint32_t p_b) {
        const float a = p_centers[p_a][axis];
        const float b = p_centers[p_b][axis];
        return a != b ? a < b : p_a < p_b;
    });
    (void)_build_polygon_node(p_begin, middle, p_centers); // lands at index + 1
    const uint32_t right = _build_polygon_node(middle, p_end, p_centers);
    polygon_nodes[index].right = right;
    return index;
}

const nav::Polygon *NavMap::_find_nearest_polygon(const Vector3 &p_point, uint32_t p_layers, Vector3 &r_point) const {
    if (polygon_nodes.empty()) {
        return nullptr;
    }
    const nav::Polygon *first = polygons.ptr();
    float best = 1e20f;
    uint32_t best_index = NO_RECORD;
    // The nearest-point computations round: a node is passed over only when its box lies farther
    // than the best distance by a margin that dwarfs any rounding of points this far out.
    const float reach = coordinate_bound + MAX(Math::abs(p_point.x), MAX(Math::abs(p_point.y), Math::abs(p_point.z)));
    uint32_t stack[64]; // the depth of a median-split tree over 2^32 polygons is below 33
    uint32_t depth = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const PolygonNode &node = polygon_nodes[stack[--depth]];
        const float limit = best + 1e-4f * (reach + best);
        if (box_gap_sq(node.box_min, node.box_max, p_point) > limit * limit) {
            continue;
        }
        if (node.right == 0) {
            for (uint32_t t = node.begin; t < node.end; t++) {
                const uint32_t i = polygon_order[t];
                const nav::Polygon &poly = first[i];
                if (!(poly.owner->get_navigation_layers() & p_layers)) {
                    continue;
                }
                for (int j = 2; j < poly.points.size(); j++) {
                    const Face3 face(poly.points[0].pos, poly.points[j - 1].pos, poly.points[j].pos);
                    const Vector3 spoint = face.get_closest_point_to(p_point);
                    const float d = spoint.distance_to(p_point);
                    // A scan in list order keeps the first of equally near triangles.
                    if (d < best || (d == best && best_index != NO_RECORD && i < best_index)) {
                        best = d;
                        best_index = i;
                        r_point = spoint;
                    }
                }
            }
            continue;
        }
        // The nearer child is searched first (pushed last): it is likelier to lower the best.
        const uint32_t left_child = uint32_t(&node - polygon_nodes.ptr()) + 1;
        const uint32_t right_child = node.right;
        const PolygonNode &left = polygon_nodes[left_child];
        const PolygonNode &right = polygon_nodes[right_child];
        const bool right_first =
            box_gap_sq(right.box_min, right.box_max, p_point) < box_gap_sq(left.box_min, left.box_max, p_point);
        stack[depth++] = right_first ? left_child : right_child;
        stack[depth++] = right_first ? right_child : left_child;
    }
    return best_index == NO_RECORD ? nullptr : first + best_index;
}

Vector<Vector3> NavMap::get_path(const Vector3 &p_origin, const Vector3 &p_destination, bool p_optimize,
                                 uint32_t p_navigation_layers) const {
    if (polygons.empty()) {
        return Vector<Vector3>();
    }

    Vector3 begin_point;
    Vector3 end_point;
    const nav::Polygon *begin_poly = _find_nearest_polygon(p_origin, p_navigation_layers, begin_point);
    const nav::Polygon *end_poly = _find_nearest_polygon(p_destination, p_navigation_layers, end_point);
    if (!begin_poly || !end_poly) {
        return Vector<Vector3>();
    }
    if (begin_poly == end_poly) {
        Vector<Vector3> path;
        (void)path.push_back(begin_point);
        (void)path.push_back(end_point);
        return path;
    }

    const nav::Polygon *first_polygon = polygons.ptr();
    const Link *all_links = links.ptr();
    const uint32_t *link_begins = link_begin.ptr();
    uint32_t end_index = uint32_t(end_poly - first_polygon);
    PathScratch &scratch = path_scratch;
    LocalVector<SearchRecord> &search = scratch.search;
    OpenList &open = scratch.open;
    uint32_t waiting_count = 0;
    bool restart = false;
    // The per-polygon table and this query's stamp, as the last reset left them.
    PathScratch::PolygonRecord *reached_of = nullptr;
    uint32_t stamp = 0;
    const auto reset_records = [&]() {
        SearchRecord start;
        if (restart) {
            start = search[0];
            start.waiting = 1;
        } else {
            start.polygon = uint32_t(begin_poly - first_polygon);
            start.owner = begin_poly->owner;
            start.entry_point = begin_point;
        }
        search.clear();
        search.push_back(start);
        restart = true;
        scratch.reset_polygons(polygons.size());
        scratch.mark(start.polygon, 0, start.cost_so_far);
        reached_of = scratch.record_of.ptr();
        stamp = scratch.stamp;
        open.clear();
        waiting_count = 1; // the start waits for its expansion without being in the open list
    };
    // Makes the record wait in the open list with the cost that ranks it; p_owner: the owner of its
    // polygon.
    const auto enqueue = [&end_point, &open](SearchRecord &r_record, uint32_t p_index, const NavRegion *p_owner) {
        float cost = r_record.cost_so_far + r_record.entry_point.distance_to(end_point) * p_owner->get_travel_cost();
        if (cost != cost) {
            cost = 1e30f; // a NaN never qualifies
        }
        r_record.open_key = OpenList::make_key(cost);
        open.push(r_record.open_key, p_index);
    };
    const uint32_t never_qualifies = OpenList::make_key(1e30f);
    reset_records();

    bool is_reachable = true;
    const NavRegion *previous_owner = nullptr; // of the record last expanded through a usable link
    const nav::Polygon *fallback_polygon = nullptr;
    float fallback_score = 1e30f;
    uint32_t least_cost_id = 0;

    while (true) {
        // Expand the record at least_cost_id; its fields are copied out, as appending may move the
        // list.
        const SearchRecord &least = search.ptr()[least_cost_id];
        const uint32_t least_index = least.polygon;
        const Vector3 least_entry = least.entry_point;
        const float least_cost = least.cost_so_far;
        const NavRegion *least_owner = least.owner;
        const float travel = least_owner->get_travel_cost();
        // Entering another region costs once, on the first usable link after a record of another
        // region was expanded.
        float enter = 0.0f;
        if (previous_owner && previous_owner->self != least_owner->self) {
            enter = least_owner->get_enter_cost();
        }
        // With costs that never fall, a link cannot lower a record that costs no more than this one.
        const bool costs_rise = travel >= 0.0f && enter >= 0.0f;
        const Link *const link_end = all_links + link_begins[least_index + 1];
        for (const Link *link_at = all_links + link_begins[least_index]; link_at < link_end; link_at++) {
            const Link &link = *link_at;
            if (!(p_navigation_layers & link.owner->get_navigation_layers())) {
                continue;
            }
            const float link_enter = enter; // once: the links after this one leave the same record
            enter = 0.0f;
            previous_owner = least_owner;

            PathScratch::PolygonRecord &reached = reached_of[link.polygon];
            const bool found = reached.stamp == stamp;
            if (found && costs_rise && !(least_cost < reached.cost)) {
                continue;
            }

            // The point of the pathway nearest to the entry.
            Vector3 new_entry = link.pathway_start;
            if (!(link.length_sq < 1e-20f)) {
                const float t = (least_entry - link.pathway_start).dot(link.direction) / link.length_sq;
                if (t <= 0.0f) {
                    new_entry = link.pathway_start;
                } else if (t >= 1.0f) {
                    new_entry = link.pathway_end;
                } else {
                    new_entry = link.pathway_start + link.direction * t; // NaN stays NaN
                }
            }
            const float new_cost = least_entry.distance_to(new_entry) * travel + link_enter + least_cost;

            const uint32_t link_index = uint32_t(link_at - all_links);
            if (found) {
                if (new_cost < reached.cost) {
                    SearchRecord &record = search.ptr()[reached.record];
                    reached.cost = new_cost;
                    record.back_record = least_cost_id;
                    record.back_link = link_index;
                    record.cost_so_far = new_cost;
                    record.entry_point = new_entry;
                    if (record.waiting) {
                        enqueue(record, reached.record, link.owner);
                    }
                }
                continue;
            }
            SearchRecord record;
            record.polygon = link.polygon;
            record.owner = link.owner;
            record.back_record = least_cost_id;
            record.back_link = link_index;
            record.entry_point = new_entry;
            record.cost_so_far = new_cost;
            const uint32_t index = search.size();
            // Its links are read when it is expanded, likely soon: start fetching every cache line
            // of them now.
            {
                const char *from = reinterpret_cast<const char *>(all_links + link_begins[link.polygon]);
                const char *to = reinterpret_cast<const char *>(all_links + link_begins[link.polygon + 1]);
                for (const char *line = from; line < to; line += 64) {
                    __builtin_prefetch(line);
                }
            }
            search.push_back(record);
            reached.stamp = stamp;
            reached.record = index;
            reached.cost = new_cost;
            waiting_count++;
            enqueue(search.ptr()[index], index, link.owner);
        }

        SearchRecord &expanded = search.ptr()[least_cost_id];
        if (expanded.waiting) {
            expanded.waiting = 0;
            waiting_count--;
        }
        open.fill();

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
            end_index = uint32_t(end_poly - first_polygon);
            float end_distance = 1e20f;
            (void)nearest_on_polygon(*end_poly, p_destination, end_point, end_distance);
            reset_records();
            least_cost_id = 0;
            previous_owner = nullptr;
            fallback_polygon = nullptr;
            continue;
        }

        // The first waiting record of least cost.
        while (!open.empty()) {
            const OpenList::Entry top = open.top();
            const SearchRecord &record = search.ptr()[OpenList::record_of(top)];
            if (record.waiting && record.open_key == OpenList::key_of(top)) {
                break;
            }
            open.pop(); // stale: the record was expanded or waits with another cost
            open.fill();
        }
        if (open.empty() || !(OpenList::key_of(open.top()) < never_qualifies)) {
            ERR_PRINT("Condition \"least_cost_id == -1\" is true. Breaking.");
            return Vector<Vector3>();
        }
        least_cost_id = OpenList::record_of(open.top());
        const SearchRecord &chosen = search.ptr()[least_cost_id];
        if (is_reachable) {
            const float d = chosen.entry_point.distance_to(p_destination) * chosen.owner->get_travel_cost();
            if (fallback_score > d) {
                fallback_score = d;
                fallback_polygon = first_polygon + chosen.polygon;
            }
        }
        if (chosen.polygon == end_index) {
            break;
        }
        open.pop(); // its expansion fills the place
    }

    Vector<Vector3> path;
    if (p_optimize) {
        Vector3 apex_point = end_point;
        Vector3 portal_left = apex_point;
        Vector3 portal_right = apex_point;
        const SearchRecord *left_poly = &search[least_cost_id];
        const SearchRecord *right_poly = left_poly;
        const SearchRecord *apex_poly = left_poly;
        const SearchRecord *p = left_poly;
        (void)path.push_back(end_point);
        while (p) {
            Vector3 left, right;
            _get_pathway(*p, begin_point, left, right);
            if (funnel_cross(apex_point, left, right).dot(up) < 0) {
                SWAP(left, right);
            }
            bool skip = false;
            if (funnel_cross(apex_point, portal_left, left).dot(up) >= 0) {
                if (portal_left == apex_point || funnel_cross(apex_point, left, portal_right).dot(up) > 0) {
                    left_poly = p;
                    portal_left = left;
                } else {
                    _clip_path(search, path, apex_poly, portal_right, right_poly, begin_point);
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
                    _clip_path(search, path, apex_poly, portal_left, left_poly, begin_point);
                    apex_point = portal_left;
                    p = left_poly;
                    right_poly = p;
                    apex_poly = p;
                    portal_right = apex_point;
                    portal_left = apex_point;
                    (void)path.push_back(apex_point);
                }
            }
            p = p->back_record != NO_RECORD ? &search[p->back_record] : nullptr;
        }
        if (path[path.size() - 1] != begin_point) {
            (void)path.push_back(begin_point);
        }
    } else {
        (void)path.push_back(end_point);
        const SearchRecord *p = &search[least_cost_id];
        while (p->back_record != NO_RECORD) {
            const nav::Polygon *poly = first_polygon + p->polygon;
            const int n = poly->points.size();
            const int edge = all_links[p->back_link].edge;
            (void)path.push_back((poly->points[edge].pos + poly->points[(edge + 1) % n].pos) * 0.5f);
            p = &search[p->back_record];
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

Vector3 NavMap::get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to, bool p_use_collision) const {
    Vector3 result;
    float best = 1e20f;
    bool crossed = false;
    bool use_edges = !p_use_collision;
    const Vector3 direction = p_to - p_from;
    for (int i = 0; i < polygons.size(); i++) {
        const nav::Polygon &p = polygons[i];
        for (int j = 2; j < p.points.size(); j++) {
            // The segment's crossing with triangle (0, j - 1, j), by its barycentric coordinates.
            const Vector3 &v0 = p.points[0].pos;
            const Vector3 e1 = p.points[j - 1].pos - v0;
            const Vector3 e2 = p.points[j].pos - v0;
            const Vector3 pvec = direction.cross(e2);
            const float det = e1.dot(pvec);
            if (Math::abs(det) < 1e-5f) {
                continue; // parallel, or a degenerate triangle
            }
            const float inv_det = 1.0f / det;
            const Vector3 tvec = p_from - v0;
            const float u = tvec.dot(pvec) * inv_det;
            if (u < 0.0f || u > 1.0f) {
                continue;
            }
            const Vector3 qvec = tvec.cross(e1);
            const float v = direction.dot(qvec) * inv_det;
            if (v < 0.0f || u + v > 1.0f) {
                continue;
            }
            const float t = e2.dot(qvec) * inv_det;
            if (!(t > 1e-5f && t <= 1.0f)) {
                continue;
            }
            const Vector3 crossing = p_from + direction * t;
            const float d = crossing.distance_to(p_from);
            if (!crossed || d < best) {
                result = crossing;
                best = d;
            }
            crossed = true;
            use_edges = false;
        }
        if (!use_edges) {
            continue;
        }
        const int n = p.points.size();
        for (int k = 0; k < n; k++) {
            Vector3 on_segment, on_edge;
            Geometry::get_closest_points_between_segments(p_from, p_to, p.points[k].pos, p.points[(k + 1) % n].pos,
                                                          on_segment, on_edge);
            const float d = on_segment.distance_to(on_edge);
            if (d < best) {
                best = d;
                result = on_edge;
            }
        }
    }
    return result;
}
