/*
 * Keeps track of which viewports see which 2D visibility notifiers, and creates and frees the
 * server objects of the 2D world that owns this index. Notifier rectangles are filed in a grid of
 * cells, or in a separate set when they cover too many. Adding or moving a notifier or viewport
 * only records the rectangle and raises the changed flag; _update_visibility later compares each
 * viewport with the grid and sends enter and exit calls. Removing a viewport or notifier sends its
 * exit calls at once. Handlers may change the index, so the affected record is updated before each
 * call.
 */
#include "scene/resources/world_2d.h"

#include <cmath>

#include "core/config/project_settings.h"
#include "scene/2d/visibility_notifier_2d.h"
#include "scene/main/viewport.h"
#include "servers/navigation_2d_server.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// -- World2DNotifierIndex ---------------------------------------------------------------------------

namespace {

// Finite parts matter because NaN fails both bounds comparisons in truncate_coordinate and would
// reach a cast with no defined result. Two finite parts can still add up to infinity, which
// truncate_coordinate saturates.
bool rect_is_finite(const Rect2 &p_rect) {
    return std::isfinite(p_rect.position.x) && std::isfinite(p_rect.position.y) && std::isfinite(p_rect.size.x) &&
           std::isfinite(p_rect.size.y);
}

bool rect_equal(const Rect2 &p_a, const Rect2 &p_b) {
    return p_a.position.x == p_b.position.x && p_a.position.y == p_b.position.y && p_a.size.x == p_b.size.x &&
           p_a.size.y == p_b.size.y;
}

// Truncation toward zero, saturated to the 32-bit range: a huge coordinate lands in the outermost
// cell instead of wrapping.
int32_t truncate_coordinate(float p_value) {
    // The bounds are compared in double, which holds INT32_MAX exactly; as a float it would round
    // up to 2147483648. For example, 250.7 gives 250, -250.7 gives -250 and 1e12 gives INT32_MAX.
    const double t = std::trunc((double)p_value);
    if (t <= (double)INT32_MIN) {
        return INT32_MIN;
    }
    if (t >= (double)INT32_MAX) {
        return INT32_MAX;
    }
    return (int32_t)t;
}

} // namespace

// Entries already filed are not moved to cells of the new size, and later removals would look for
// them in the wrong cells, so call this while no notifier is registered.
void World2DNotifierIndex::set_cell_size(int p_size) {
    // A cell size below 1 would divide by zero or empty every range.
    cell_size = p_size < 1 ? 1 : p_size;
}

// Both ends are inclusive. With cells of 100, a rectangle at (50, 50) of size (200, 100) ends at
// (250, 150) and covers cells 0 to 2 by 0 to 1, six in all. Division also rounds toward zero, so
// -50 and 50 both fall in cell 0, which is therefore almost twice as wide as its neighbours.
// Visibility is judged by shared cells, so a notifier can count as seen without touching the
// viewport's rectangle.
World2DNotifierIndex::CellRange World2DNotifierIndex::get_cell_range(const Rect2 &p_rect) const {
    CellRange range;
    const float end_x = p_rect.position.x + p_rect.size.x;
    const float end_y = p_rect.position.y + p_rect.size.y;
    range.begin.x = truncate_coordinate(p_rect.position.x) / cell_size;
    range.begin.y = truncate_coordinate(p_rect.position.y) / cell_size;
    range.end.x = truncate_coordinate(end_x) / cell_size;
    range.end.y = truncate_coordinate(end_y) / cell_size;
    return range;
}

// Adds or withdraws one count for the notifier in each cell the rectangle covers. A withdrawal
// must pass the same rectangle as the matching addition, or counts stay behind in cells that
// nothing clears.
void World2DNotifierIndex::_notifier_update_cells(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect, bool p_add) {
    const CellRange range = get_cell_range(p_rect);
    if (range.count() > MAX_CELLS_PER_RECT) {
        return; // kept in large_notifiers instead
    }
    // The counters are 64 bits wide because a range may end at INT32_MAX, where a 32-bit counter
    // would overflow before the loop could stop.
    for (int64_t x = range.begin.x; x <= range.end.x; x++) {
        for (int64_t y = range.begin.y; y <= range.end.y; y++) {
            CellCoord coord;
            coord.x = (int32_t)x;
            coord.y = (int32_t)y;
            if (p_add) {
                Map<CellCoord, CellNotifiers>::Element *E = cells.find(coord);
                if (!E) {
                    E = cells.insert(coord, CellNotifiers());
                }
                Map<VisibilityNotifier2D *, int32_t>::Element *C = E->get().counts.find(p_notifier);
                if (!C) {
                    C = E->get().counts.insert(p_notifier, 0);
                }
                C->get()++;
                continue;
            }
            Map<CellCoord, CellNotifiers>::Element *E = cells.find(coord);
            ERR_CONTINUE(!E);
            Map<VisibilityNotifier2D *, int32_t>::Element *C = E->get().counts.find(p_notifier);
            if (C) {
                C->get()--;
                if (C->get() <= 0) {
                    E->get().counts.erase(C);
                }
            }
            // Cells without notifiers are dropped, so the map's size follows the occupied cells;
            // the walk over the whole map in _update_visibility depends on that for its cost.
            if (E->get().counts.empty()) {
                cells.erase(E);
            }
        }
    }
}

void World2DNotifierIndex::_add_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
    ERR_FAIL_COND(viewports.has(p_viewport));
    ViewportRecord record;
    record.rect = p_rect;
    viewports.insert(p_viewport, record);
    changed = true;
}

void World2DNotifierIndex::_update_viewport(Viewport *p_viewport, const Rect2 &p_rect) {
    Map<Viewport *, ViewportRecord>::Element *E = viewports.find(p_viewport);
    ERR_FAIL_COND(!E);
    ERR_FAIL_COND(!rect_is_finite(p_rect));
    if (rect_equal(E->get().rect, p_rect)) {
        return;
    }
    E->get().rect = p_rect;
    changed = true;
}

Vector<Viewport *> World2DNotifierIndex::get_viewports() const {
    Vector<Viewport *> out;
    for (const Map<Viewport *, ViewportRecord>::Element *E = viewports.front(); E; E = E->next()) {
        out.push_back(E->key());
    }
    return out;
}

void World2DNotifierIndex::_remove_viewport(Viewport *p_viewport) {
    ERR_FAIL_COND(!viewports.has(p_viewport));
    // The notifiers seen are copied out first, because erasing the record destroys the map that
    // lists them.
    Vector<VisibilityNotifier2D *> seen;
    for (Map<VisibilityNotifier2D *, uint64_t>::Element *E = viewports[p_viewport].notifiers.front(); E;
         E = E->next()) {
        seen.push_back(E->key());
    }
    // The record goes first: a handler that asks the index about this viewport finds it gone.
    viewports.erase(p_viewport);
    for (int i = 0; i < seen.size(); i++) {
        if (!notifiers.has(seen[i])) {
            continue; // removed (and told) by an earlier handler
        }
        seen[i]->_exit_viewport(p_viewport);
    }
}

// A notifier is filed either in the cells or in large_notifiers, never both; updating and removing
// use membership of that set to know where to look.
void World2DNotifierIndex::_notifier_add(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect) {
    ERR_FAIL_COND(notifiers.has(p_notifier));
    ERR_FAIL_COND(!rect_is_finite(p_rect));
    notifiers.insert(p_notifier, p_rect);
    if (get_cell_range(p_rect).count() > MAX_CELLS_PER_RECT) {
        large_notifiers.insert(p_notifier);
    } else {
        _notifier_update_cells(p_notifier, p_rect, true);
    }
    changed = true;
}

void World2DNotifierIndex::_notifier_update(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect) {
    Map<VisibilityNotifier2D *, Rect2>::Element *E = notifiers.find(p_notifier);
    ERR_FAIL_COND(!E);
    ERR_FAIL_COND(!rect_is_finite(p_rect));
    if (rect_equal(E->get(), p_rect)) {
        return;
    }
    const bool was_large = large_notifiers.has(p_notifier);
    const bool is_large = get_cell_range(p_rect).count() > MAX_CELLS_PER_RECT;
    // Adding first keeps the cells both rectangles cover alive.
    if (is_large) {
        large_notifiers.insert(p_notifier);
    } else {
        _notifier_update_cells(p_notifier, p_rect, true);
    }
    if (was_large) {
        if (!is_large) {
            large_notifiers.erase(p_notifier);
        }
    } else {
        // E still holds the old rectangle here, the one whose cells were counted, so it may be
        // overwritten only after this withdrawal.
        _notifier_update_cells(p_notifier, E->get(), false);
    }
    E->get() = p_rect;
    changed = true;
}

// The notifier leaves the cells, the large set and the viewport records before the first exit
// call, so a handler that queries the index no longer finds it. The notifier object must stay
// alive until this returns.
void World2DNotifierIndex::_notifier_remove(VisibilityNotifier2D *p_notifier) {
    Map<VisibilityNotifier2D *, Rect2>::Element *E = notifiers.find(p_notifier);
    ERR_FAIL_COND(!E);
    if (large_notifiers.has(p_notifier)) {
        large_notifiers.erase(p_notifier);
    } else {
        _notifier_update_cells(p_notifier, E->get(), false);
    }
    notifiers.erase(E);

    Vector<Viewport *> seen_by;
    for (Map<Viewport *, ViewportRecord>::Element *V = viewports.front(); V; V = V->next()) {
        if (V->get().notifiers.has(p_notifier)) {
            V->get().notifiers.erase(p_notifier);
            seen_by.push_back(V->key());
        }
    }
    changed = true;
    for (int i = 0; i < seen_by.size(); i++) {
        p_notifier->_exit_viewport(seen_by[i]);
    }
}

// Works viewport by viewport: stamp the notifiers found now, collect newcomers and those left with
// an old stamp, then send the enter calls before the exit calls.
void World2DNotifierIndex::_update_visibility() {
    if (!changed) {
        return;
    }
    // Handlers may add or remove viewports and notifiers: walk a copy of the viewports and check
    // each entry again before it is used.
    Vector<Viewport *> viewport_list;
    for (Map<Viewport *, ViewportRecord>::Element *V = viewports.front(); V; V = V->next()) {
        viewport_list.push_back(V->key());
    }
    for (int v = 0; v < viewport_list.size(); v++) {
        Viewport *viewport = viewport_list[v];
        Map<Viewport *, ViewportRecord>::Element *V = viewports.find(viewport);
        if (!V) {
            continue;
        }
        const CellRange range = get_cell_range(V->get().rect);
        // A fresh number for each viewport's walk marks what that walk found. At pass 8, a
        // notifier still stamped 7 or lower was not found again and has left the view.
        pass++;
        Vector<VisibilityNotifier2D *> added;
        // This reference points into the viewport's record, which a handler may erase, so both
        // lists are completed before the first handler runs.
        Map<VisibilityNotifier2D *, uint64_t> &seen = V->get().notifiers;

        // A notifier spanning four visible cells is visited four times, but only the first visit
        // can find it missing, so it enters the added list once.
        auto visit = [&](VisibilityNotifier2D *p_notifier) {
            Map<VisibilityNotifier2D *, uint64_t>::Element *N = seen.find(p_notifier);
            if (N) {
                N->get() = pass;
                return;
            }
            seen.insert(p_notifier, pass);
            added.push_back(p_notifier);
        };
        auto visit_cell = [&](const CellNotifiers &p_cell) {
            for (const Map<VisibilityNotifier2D *, int32_t>::Element *C = p_cell.counts.front(); C; C = C->next()) {
                visit(C->key());
            }
        };

        // Counted in cells and in 64 bits: a thin view of any length is bounded too.
        if (range.count() > MAX_VISIBLE_WALK) {
            // Costs one step per occupied cell instead of one lookup per covered cell. With cells
            // of 100, a view from the origin of size (2000000, 100) covers 20001 by 2 cells, which
            // would take 40002 lookups.
            for (const Map<CellCoord, CellNotifiers>::Element *C = cells.front(); C; C = C->next()) {
                if (range.has(C->key())) {
                    visit_cell(C->get());
                }
            }
        } else {
            for (int64_t x = range.begin.x; x <= range.end.x; x++) {
                for (int64_t y = range.begin.y; y <= range.end.y; y++) {
                    CellCoord coord;
                    coord.x = (int32_t)x;
                    coord.y = (int32_t)y;
                    const Map<CellCoord, CellNotifiers>::Element *C = cells.find(coord);
                    if (C) {
                        visit_cell(C->get());
                    }
                }
            }
        }
        // Large notifiers are absent from the cells, so each is tested by its own range,
        // recomputed from its stored rectangle. The set holds only registered notifiers, so that
        // lookup finds an entry.
        for (const Set<VisibilityNotifier2D *>::Element *L = large_notifiers.front(); L; L = L->next()) {
            if (range.intersects(get_cell_range(notifiers[L->get()]))) {
                visit(L->get());
            }
        }

        Vector<VisibilityNotifier2D *> removed;
        for (const Map<VisibilityNotifier2D *, uint64_t>::Element *N = seen.front(); N; N = N->next()) {
            if (N->get() != pass) {
                removed.push_back(N->key());
            }
        }
        const uint64_t this_pass = pass;

        for (int i = 0; i < added.size(); i++) {
            // A handler may have removed the viewport, the notifier, or its entry in the record.
            Map<Viewport *, ViewportRecord>::Element *R = viewports.find(viewport);
            if (!R || !notifiers.has(added[i]) || !R->get().notifiers.has(added[i])) {
                continue;
            }
            added[i]->_enter_viewport(viewport);
        }
        for (int i = 0; i < removed.size(); i++) {
            Map<Viewport *, ViewportRecord>::Element *R = viewports.find(viewport);
            if (!R) {
                break;
            }
            Map<VisibilityNotifier2D *, uint64_t>::Element *N = R->get().notifiers.find(removed[i]);
            if (!N || N->get() == this_pass) {
                continue; // already exited, or found again meanwhile
            }
            // Erased before the call, so sees() is already false inside the exit handler.
            R->get().notifiers.erase(N);
            if (notifiers.has(removed[i])) {
                removed[i]->_exit_viewport(viewport);
            }
        }
    }
    changed = false;
}

// Answers from the result of the last visibility update, not from the rectangles: after a move it
// stays as it was until _update_visibility runs. An unknown viewport gives false.
bool World2DNotifierIndex::sees(Viewport *p_viewport, VisibilityNotifier2D *p_notifier) const {
    const Map<Viewport *, ViewportRecord>::Element *V = viewports.find(p_viewport);
    return V && V->get().notifiers.has(p_notifier);
}

int World2DNotifierIndex::cell_notifier_count(const CellCoord &p_cell, VisibilityNotifier2D *p_notifier) const {
    const Map<CellCoord, CellNotifiers>::Element *C = cells.find(p_cell);
    if (!C) {
        return 0;
    }
    const Map<VisibilityNotifier2D *, int32_t>::Element *N = C->get().counts.find(p_notifier);
    return N ? N->get() : 0;
}

// -- World2D ----------------------------------------------------------------------------------------

World2D::World2D() {
    if (VisualServer::get_singleton()) {
        canvas = VisualServer::get_singleton()->canvas_create();
    }

    // The settings are defined before the physics server is looked up, so the defaults exist even
    // without one. Gravity is split into strength and direction: 98 along (0, 1) by default.
    const Variant gravity = GLOBAL_DEF("physics/2d/default_gravity", 98);
    const Variant gravity_vector = GLOBAL_DEF("physics/2d/default_gravity_vector", Vector2(0, 1));
    const Variant linear_damp = GLOBAL_DEF("physics/2d/default_linear_damp", 0.1);
    ProjectSettings *settings = ProjectSettings::get_singleton();
    if (settings) {
        settings->set_custom_property_info(
        "physics/2d/default_linear_damp", PropertyInfo(Variant::REAL, "physics/2d/default_linear_damp",
                                                       PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"));
    }
    const Variant angular_damp = GLOBAL_DEF("physics/2d/default_angular_damp", 1.0);
    if (settings) {
        settings->set_custom_property_info(
        "physics/2d/default_angular_damp", PropertyInfo(Variant::REAL, "physics/2d/default_angular_damp",
                                                        PROPERTY_HINT_RANGE, "-1,100,0.001,or_greater"));
    }
    Physics2DServer *ps = Physics2DServer::get_singleton();
    if (ps) {
        space = ps->space_create();
        ps->space_set_active(space, true);
        ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY, gravity);
        ps->area_set_param(space, Physics2DServer::AREA_PARAM_GRAVITY_VECTOR, gravity_vector);
        ps->area_set_param(space, Physics2DServer::AREA_PARAM_LINEAR_DAMP, linear_damp);
        ps->area_set_param(space, Physics2DServer::AREA_PARAM_ANGULAR_DAMP, angular_damp);
    }

    const float nav_cell_size = GLOBAL_DEF("navigation/2d/default_cell_size", 1.0);
    const float nav_cell_height = GLOBAL_DEF("navigation/2d/default_cell_height", 1.0);
    const float nav_edge_margin = GLOBAL_DEF("navigation/2d/default_edge_connection_margin", 1.0);
    Navigation2DServer *ns = Navigation2DServer::get_singleton();
    if (ns) {
        navigation_map = ns->map_create();
        ns->map_set_active(navigation_map, true);
        ns->map_set_cell_size(navigation_map, nav_cell_size);
        ns->map_set_cell_height(navigation_map, nav_cell_height);
        ns->map_set_edge_connection_margin(navigation_map, nav_edge_margin);
    }

    notifier_index = memnew(World2DNotifierIndex);
    // Set while the index is still empty, as set_cell_size needs; a project value of 0 becomes 1.
    notifier_index->set_cell_size(GLOBAL_DEF("world/2d/cell_size", 100));
}

// An invalid RID means the server was absent at construction, and a null singleton that it has
// gone since; either way there is nothing to free. The index depends on no server and is deleted
// in any case.
World2D::~World2D() {
    if (canvas.is_valid() && VisualServer::get_singleton()) {
        VisualServer::get_singleton()->free(canvas);
    }
    if (space.is_valid() && Physics2DServer::get_singleton()) {
        Physics2DServer::get_singleton()->free(space);
    }
    if (navigation_map.is_valid() && Navigation2DServer::get_singleton()) {
        Navigation2DServer::get_singleton()->free(navigation_map);
    }
    memdelete(notifier_index);
}

Physics2DDirectSpaceState *World2D::get_direct_space_state() {
    Physics2DServer *ps = Physics2DServer::get_singleton();
    return ps ? ps->space_get_direct_state(space) : nullptr;
}

void World2D::_bind_methods() {
    ClassDB::bind_method("get_canvas", &World2D::get_canvas);
    ClassDB::bind_method("get_space", &World2D::get_space);
    ClassDB::bind_method("get_navigation_map", &World2D::get_navigation_map);
    ClassDB::bind_method("get_direct_space_state", &World2D::get_direct_space_state);
    const StringName world_class = "World2D";
    // None of these properties has a bound setter, and usage flags of 0 keep them out of saved
    // data and the inspector.
    ClassDB::add_property(world_class, PropertyInfo(Variant::_RID, "canvas", PROPERTY_HINT_NONE, "", 0), "",
                          "get_canvas");
    ClassDB::add_property(world_class, PropertyInfo(Variant::_RID, "space", PROPERTY_HINT_NONE, "", 0), "",
                          "get_space");
    ClassDB::add_property(world_class, PropertyInfo(Variant::_RID, "navigation_map", PROPERTY_HINT_NONE, "", 0), "",
                          "get_navigation_map");
    ClassDB::add_property(world_class,
                          PropertyInfo(Variant::OBJECT, "direct_space_state", PROPERTY_HINT_RESOURCE_TYPE,
                                       "Physics2DDirectSpaceState", 0),
                          "", "get_direct_space_state");
}
