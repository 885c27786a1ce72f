#ifndef VEXEL_WORLD_2D_H
#define VEXEL_WORLD_2D_H

// World2D: the 2D world that a tree of viewports shares. It owns a canvas of the visual server, a
// space of the 2D physics server, a map of the 2D navigation server (each a null RID when that
// server does not exist) and the index that tells 2D visibility notifiers which viewports see
// them. Building one defines the default 2D gravity, damping, navigation and index settings and
// applies their current values to the new space, map and index.
//
// World2DNotifierIndex: square cells of cell_size canvas units, only the occupied ones kept; each
// notifier is listed in every cell its rectangle touches, each viewport has its visible rectangle
// and the notifiers it saw at the last pass. Changes set `changed`; the pass (_update_visibility, requested
// by every viewport in each physics and idle step) sends _enter_viewport and _exit_viewport.
// Notifiers whose rectangle would cover more than MAX_CELLS_PER_RECT cells are kept aside and
// tested against each viewport's cell range instead, so no rectangle can make millions of cells.
// Enter and exit calls run script code: every walk goes over a copy and checks membership again
// before each call. Main thread only.

#include "core/io/resource.h"
#include "core/math/rect2.h"
#include "core/templates/map.h"
#include "core/templates/rid.h"
#include "core/templates/set.h"

class Viewport;
class VisibilityNotifier2D;
class Physics2DDirectSpaceState;

class World2DNotifierIndex {
public:
    static constexpr int64_t MAX_CELLS_PER_RECT = 10000; // above it a rectangle is not split into cells
    static constexpr int64_t MAX_VISIBLE_WALK = 10201; // cells (101 x 101); above it the pass walks the existing cells

    struct CellCoord {
        int32_t x = 0;
        int32_t y = 0;
        uint64_t key() const { return (uint64_t)(uint32_t)x | ((uint64_t)(uint32_t)y << 32); }
        bool operator<(const CellCoord &p_other) const { return key() < p_other.key(); }
    };
    // An inclusive cell range; empty when end < begin on an axis.
    struct CellRange {
        CellCoord begin;
        CellCoord end;
        int64_t count() const {
            if (end.x < begin.x || end.y < begin.y) {
                return 0;
            }
            return ((int64_t)end.x - begin.x + 1) * ((int64_t)end.y - begin.y + 1);
        }
        bool has(const CellCoord &p_cell) const {
            return p_cell.x >= begin.x && p_cell.x <= end.x && p_cell.y >= begin.y && p_cell.y <= end.y;
        }
        bool intersects(const CellRange &p_other) const {
            return count() > 0 && p_other.count() > 0 && begin.x <= p_other.end.x && p_other.begin.x <= end.x &&
                   begin.y <= p_other.end.y && p_other.begin.y <= end.y;
        }
    };

private:
    struct CellNotifiers {
        Map<VisibilityNotifier2D *, int32_t> counts;
    };
    struct ViewportRecord {
        Map<VisibilityNotifier2D *, uint64_t> notifiers; // seen, with the pass that last found them
        Rect2 rect;
    };

    Map<CellCoord, CellNotifiers> cells;
    int32_t cell_size = 100; // at least 1
    Map<VisibilityNotifier2D *, Rect2> notifiers;
    Set<VisibilityNotifier2D *> large_notifiers; // registered notifiers listed in no cell
    Map<Viewport *, ViewportRecord> viewports;
    bool changed = false;
    uint64_t pass = 0;

    void _notifier_update_cells(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect, bool p_add);

public:
    void set_cell_size(int p_size);
    int get_cell_size() const { return cell_size; }
    CellRange get_cell_range(const Rect2 &p_rect) const;

    void _add_viewport(Viewport *p_viewport, const Rect2 &p_rect);
    void _update_viewport(Viewport *p_viewport, const Rect2 &p_rect);
    void _remove_viewport(Viewport *p_viewport);
    void _notifier_add(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect);
    void _notifier_update(VisibilityNotifier2D *p_notifier, const Rect2 &p_rect);
    void _notifier_remove(VisibilityNotifier2D *p_notifier);
    void _update_visibility();

    // For tests and tools.
    int get_cell_count() const { return cells.size(); }
    bool is_changed() const { return changed; }
    uint64_t get_pass() const { return pass; }
    bool has_viewport(Viewport *p_viewport) const { return viewports.has(p_viewport); }
    // The viewports showing the world, in the index's order.
    Vector<Viewport *> get_viewports() const;
    bool has_notifier(VisibilityNotifier2D *p_notifier) const { return notifiers.has(p_notifier); }
    bool sees(Viewport *p_viewport, VisibilityNotifier2D *p_notifier) const;
    int cell_notifier_count(const CellCoord &p_cell, VisibilityNotifier2D *p_notifier) const;
};

class World2D : public Resource {
    VXCLASS(World2D, Resource);

    RID canvas;
    RID space;
    RID navigation_map;
    World2DNotifierIndex *notifier_index = nullptr; // owned; never null between construction and destruction

protected:
    static void _bind_methods();

public:
    RID get_canvas() const { return canvas; }
    RID get_space() const { return space; }
    RID get_navigation_map() const { return navigation_map; }
    // The physics server's query object for this world's space; owned by the server, may be null.
    Physics2DDirectSpaceState *get_direct_space_state();
    World2DNotifierIndex *get_notifier_index() const { return notifier_index; }

    World2D();
    ~World2D() override;
};

#endif // VEXEL_WORLD_2D_H
