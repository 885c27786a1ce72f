#ifndef VEXEL_NAV_MAP_H
#define VEXEL_NAV_MAP_H

// A navigation map joins the polygons of its regions into one graph: shared edges (equal cell
// keys) connect their polygons, free edges of different regions within the edge connection
// margin are bridged. Queries read the graph as the last sync left it; they change nothing.

#include "core/os/thread_work_pool.h"
#include "core/templates/local_vector.h"
#include "modules/navigation/nav_utils.h"
#include "modules/navigation/rvo_avoidance.h"

class NavRegion;
class RvoAgent;

class NavMap : public NavRid {
    Vector3 up = Vector3(0, 1, 0);
    float cell_size = 0.25f;   // > 0
    float cell_height = 0.25f; // > 0
    float edge_connection_margin = 0.25f;
    bool rebuild_polygons = true;
    bool rebuild_links = true;
    LocalVector<NavRegion *> regions; // not owned, in joining order
    Vector<nav::Polygon> polygons;    // the joined copy of every region's polygons
    uint32_t update_id = 0;
    rvo::AgentTree agent_tree;           // over `agents` as of the last sync that saw them change
    bool agents_changed = false;
    LocalVector<RvoAgent *> agents;            // not owned, in joining order
    LocalVector<RvoAgent *> controlled_agents; // the agents with a callback, in the order they got one
    float step_delta = 0.0f;                   // seconds, of the last avoidance step
    ThreadWorkPool worker_pool;                // no threads until the first step with an agent to solve

    // What the path query reads of the graph, prepared by the sync that rebuilt the links: each
    // polygon's connections as one flat run (edge by edge, in connection order), and a bounding
    // volume tree over the polygons for the nearest-polygon search.
    struct Link {
        const NavRegion *owner = nullptr; // of `polygon`: its layers and costs are read live
        uint32_t polygon = 0;             // into `polygons`
        int edge = -1;                    // the edge of that polygon through which it is entered
        Vector3 pathway_start;
        Vector3 pathway_end;
        Vector3 direction;      // pathway_end - pathway_start
        float length_sq = 0.0f; // direction.dot(direction)
    };
    LocalVector<uint32_t> link_begin; // polygon i's links: link_begin[i] .. link_begin[i + 1]
    LocalVector<Link> links;
    struct PolygonNode {
        Vector3 box_min;
        Vector3 box_max;
        uint32_t begin = 0; // into `polygon_order`; a leaf when `right` is 0
        uint32_t end = 0;
        uint32_t right = 0; // an inner node's second child; the first is the next node
    };
    LocalVector<PolygonNode> polygon_nodes;
    LocalVector<uint32_t> polygon_order;
    float coordinate_bound = 0.0f; // the largest coordinate magnitude of any polygon point

    void _prepare_queries();
    uint32_t _build_polygon_node(uint32_t p_begin, uint32_t p_end, LocalVector<Vector3> &p_centers);
    // The polygon nearest to p_point that serves p_layers, and its nearest point, exactly as a scan
    // of every polygon in order would find it (the first of equally near ones); null when none.
    const nav::Polygon *_find_nearest_polygon(const Vector3 &p_point, uint32_t p_layers, Vector3 &r_point) const;

public:
    struct SearchRecord; // one reached polygon of a path search

private:
    // The pathway a record was reached through; the start's is its point, p_begin_point.
    void _get_pathway(const SearchRecord &p_record, const Vector3 &p_begin_point, Vector3 &r_start,
                      Vector3 &r_end) const;
    void _clip_path(const LocalVector<SearchRecord> &p_search, Vector<Vector3> &r_path, const SearchRecord *p_from,
                    const Vector3 &p_to_point, const SearchRecord *p_to, const Vector3 &p_begin_point) const;

public:
    void set_up(const Vector3 &p_up);
    Vector3 get_up() const { return up; }
    void set_cell_size(float p_size);
    float get_cell_size() const { return cell_size; }
    void set_cell_height(float p_height);
    float get_cell_height() const { return cell_height; }
    void set_edge_connection_margin(float p_margin);
    float get_edge_connection_margin() const { return edge_connection_margin; }

    void add_region(NavRegion *p_region);
    // Also drops the joined polygons until the next sync: they name the region.
    void remove_region(NavRegion *p_region);
    const LocalVector<NavRegion *> &get_regions() const { return regions; }
    uint32_t get_map_update_id() const { return update_id; }
    const Vector<nav::Polygon> &get_polygons() const { return polygons; }

    bool has_agent(RvoAgent *p_agent) const;
    void add_agent(RvoAgent *p_agent);
    // Also drops the agent from the controlled agents.
    void remove_agent(RvoAgent *p_agent);
    // The agent must be in the map (reported otherwise).
    void set_agent_as_controlled(RvoAgent *p_agent);
    void remove_agent_as_controlled(RvoAgent *p_agent);
    const LocalVector<RvoAgent *> &get_agents() const { return agents; }
    const LocalVector<RvoAgent *> &get_controlled_agents() const { return controlled_agents; }

    // Rebuilds dirty regions and, when anything changed, the links; the agents' neighbour tree when
    // agents joined or left.
    void sync();

    // Computes the avoidance velocity of every controlled agent, on the map's worker threads when
    // there are several, and returns when all are done. Runs after sync.
    void step(float p_delta);
    // One controlled agent's velocity: p_agents[p_index]. Reads the tree and the other agents.
    void compute_single_step(uint32_t p_index, RvoAgent **p_agents);
    // Calls back every controlled agent's receiver in order (see RvoAgent::dispatch_callback).
    void dispatch_callbacks();

    // Begin point to end point; empty when there is no path.
    Vector<Vector3> get_path(const Vector3 &p_origin, const Vector3 &p_destination, bool p_optimize,
                             uint32_t p_navigation_layers) const;
    // The crossing of the segment with the map's polygons nearest to p_from; without one, the point
    // of the polygons' edges nearest to the segment, or, with p_use_collision, the zero vector.
    Vector3 get_closest_point_to_segment(const Vector3 &p_from, const Vector3 &p_to, bool p_use_collision) const;
    nav::ClosestPointResult get_closest_point_info(const Vector3 &p_point) const;
    Vector3 get_closest_point(const Vector3 &p_point) const { return get_closest_point_info(p_point).point; }
    Vector3 get_closest_point_normal(const Vector3 &p_point) const { return get_closest_point_info(p_point).normal; }
    RID get_closest_point_owner(const Vector3 &p_point) const { return get_closest_point_info(p_point).owner; }

    NavMap() {}
    NavMap(const NavMap &) = delete;
    NavMap &operator=(const NavMap &) = delete;
    // Stops the worker threads.
    ~NavMap() override;
};

#endif // VEXEL_NAV_MAP_H
