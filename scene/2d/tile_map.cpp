/*
 * Keeps a sparse grid of tile cells and turns it into server objects one quadrant, a square block
 * of cells, at a time. An edit changes the cell store and the sorted cell list of its quadrant,
 * then puts the quadrant on a dirty list; one deferred call rebuilds the listed quadrants' canvas
 * items, shapes, navigation regions and occluders from the tile set. Settings that affect the
 * layout drop the quadrants, change the field and recreate them from the cell store, which is the
 * lasting record. Entering the tree rebuilds everything and leaving it withdraws what depends on
 * the surrounding nodes. Moving the map sends new transforms without a rebuild, unless a collision
 * parent holds the shapes.
 */
#include "scene/2d/tile_map.h"

#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "scene/2d/area_2d.h"
#include "scene/2d/collision_object_2d.h"
#include "scene/resources/convex_polygon_shape_2d.h"
#include "servers/navigation_2d_server.h"
#include "servers/physics_2d_server.h"
#include "servers/visual_server.h"

// Contents:
//   cells and their store, coordinates, stored form, quadrants and their rebuild, settings,
//   notifications, bindings.

TileMap::TileMap() {
    // Bodies, navigation regions and occluders are placed by transforms computed here, not by the
    // node hierarchy. Without this request the transform notification that moves them would not
    // arrive.
    set_notify_transform(true);
}

TileMap::~TileMap() {
    // Quadrants are allocated by hand and hold server RIDs, so they have to be released one by one
    // before the maps go.
    clear();
}

// -- Cells ----------------------------------------------------------------------------------------

TileMap::CellKey TileMap::_quadrant_key(const CellKey &p_cell) const {
    // Plain division would round towards zero and merge the cells on both sides of the origin into
    // quadrant 0. Example with q = 16: 15 gives 0, -1 gives (-1 - 15) / 16 = -1, -16 gives -31 /
    // 16 = -1 and -17 gives -32 / 16 = -2. _create_quadrant multiplies by the same size to get
    // back to the first cell, so both must use _get_quadrant_size.
    const int q = _get_quadrant_size();
    // floor(v / q) in integers, for negative cells too.
    auto quadrant_of = [q](int v) { return v > 0 ? v / q : (v - (q - 1)) / q; };
    return CellKey(quadrant_of(p_cell.x), quadrant_of(p_cell.y));
}

// Returns null when the quadrant does not exist; creating it is up to the caller. The single
// remembered entry is a bare pointer, so whatever deletes a quadrant must also reset
// last_quadrant, as _erase_quadrant does.
TileMap::Quadrant *TileMap::_find_quadrant(const CellKey &p_key) {
    // Edits come in runs along a row: most land in the quadrant of the edit before.
    if (last_quadrant && last_quadrant_key == p_key) {
        return last_quadrant;
    }
    Map<CellKey, Quadrant *>::Element *e = quadrant_map.find(p_key);
    if (!e) {
        return nullptr;
    }
    last_quadrant = e->value();
    last_quadrant_key = p_key;
    return last_quadrant;
}

// A binary search that ends with low at the first key not less than p_key, which is where the key
// belongs. A key already present is left alone. The order matters beyond searching: cells are
// rebuilt in this order, and that fixes the order of their canvas items and shape indices.
void TileMap::_insert_sorted(Vector<CellKey> &r_cells, const CellKey &p_key) {
    int low = 0, high = r_cells.size();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (r_cells[middle] < p_key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < r_cells.size() && r_cells[low] == p_key) {
        return;
    }
    (void)r_cells.insert(low, p_key);
}

// The same search as in _insert_sorted, so it relies on the list being sorted. A key that is
// absent is ignored.
void TileMap::_erase_sorted(Vector<CellKey> &r_cells, const CellKey &p_key) {
    int low = 0, high = r_cells.size();
    while (low < high) {
        const int middle = (low + high) / 2;
        if (r_cells[middle] < p_key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low < r_cells.size() && r_cells[low] == p_key) {
        r_cells.remove(low);
    }
}

// Writes, changes or, with INVALID_CELL, erases one cell, keeping three things in step: the cell
// store, the quadrant's sorted list and the cached used rectangle. Nothing is drawn here; the
// quadrant is marked dirty and rebuilt later. Neighbouring autotiles are not re-evaluated either,
// which is what the update_bitmask methods are for.
void TileMap::set_cell(int p_x, int p_y, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose,
                       const Vector2 &p_autotile_coord) {
    const CellKey key(p_x, p_y);
    Map<CellKey, TileCell>::Element *cell = tile_map.find(key);
    // Erasing an empty cell changes nothing, so no quadrant is touched and no rebuild is queued.
    if (!cell && p_tile == INVALID_CELL) {
        return;
    }
    const CellKey quadrant_key = _quadrant_key(key);
    Quadrant *Q = _find_quadrant(quadrant_key);

    if (p_tile == INVALID_CELL) {
        tile_map.erase(key);
        used_size_cache_dirty = true;
        // A stored cell normally has a quadrant. The two can part when _clear_quadrants is called
        // without a following _recreate_quadrants; that is reported here, after the cell itself is
        // already gone.
        ERR_FAIL_COND(!Q);
        _erase_sorted(Q->cells, key);
        // A quadrant lives only while it has cells. The last erase frees it with its server
        // objects at once, so no dirty mark is needed.
        if (Q->cells.empty()) {
            _erase_quadrant(quadrant_key);
        } else {
            _make_quadrant_dirty(Q);
        }
        return;
    }

    // Reduced to the stored 16 bits before the comparison below, so that like is compared with
    // like. Larger values wrap: 70000 becomes 4464.
    const int16_t autotile_x = int16_t(truncate_to<int32_t>(p_autotile_coord.x));
    const int16_t autotile_y = int16_t(truncate_to<int32_t>(p_autotile_coord.y));
    if (cell) {
        ERR_FAIL_COND(!Q);
        const TileCell &c = cell->value();
        // Setting a cell to what it already holds returns before the dirty mark, so painting over
        // the same tiles costs no rebuild.
        if (c.id == p_tile && bool(c.flip_h) == p_flip_x && bool(c.flip_v) == p_flip_y &&
            bool(c.transpose) == p_transpose && c.autotile_coord_x == autotile_x &&
            c.autotile_coord_y == autotile_y) {
            return;
        }
    } else {
        // A new cell enters the store first with default contents, then its key goes into the
        // quadrant's list; the shared code below fills it in.
        cell = tile_map.insert(key, TileCell());
        if (!Q) {
            Q = _create_quadrant(quadrant_key);
        }
        _insert_sorted(Q->cells, key);
    }

    TileCell &c = cell->value();
    c.id = p_tile; // the low 24 bits
    c.flip_h = p_flip_x;
    c.flip_v = p_flip_y;
    c.transpose = p_transpose;
    c.autotile_coord_x = autotile_x;
    c.autotile_coord_y = autotile_y;

    _make_quadrant_dirty(Q);
    used_size_cache_dirty = true;
}

// Cuts towards zero and does not floor: (-0.5, 2.9) addresses cell (0, 2). Positions in the map's
// local space should go through world_to_map, which floors.
void TileMap::set_cellv(const Vector2 &p_pos, int p_tile, bool p_flip_x, bool p_flip_y, bool p_transpose,
                        const Vector2 &p_autotile_coord) {
    set_cell(truncate_to<int32_t>(p_pos.x), truncate_to<int32_t>(p_pos.y), p_tile, p_flip_x, p_flip_y, p_transpose,
             p_autotile_coord);
}

// An empty cell yields INVALID_CELL. update_cell_bitmask relies on this, since it passes the ids
// of empty neighbours to the tile set as well.
int TileMap::get_cell(int p_x, int p_y) const {
    const Map<CellKey, TileCell>::Element *cell = tile_map.find(CellKey(p_x, p_y));
    return cell ? int(cell->value().id) : int(INVALID_CELL);
}

int TileMap::get_cellv(const Vector2 &p_pos) const {
    return get_cell(truncate_to<int32_t>(p_pos.x), truncate_to<int32_t>(p_pos.y));
}

// False for an empty cell as well as for an unflipped one.
bool TileMap::is_cell_x_flipped(int p_x, int p_y) const {
    const Map<CellKey, TileCell>::Element *cell = tile_map.find(CellKey(p_x, p_y));
    return cell && cell->value().flip_h;
}

bool TileMap::is_cell_y_flipped(int p_x, int p_y) const {
    const Map<CellKey, TileCell>::Element *cell = tile_map.find(CellKey(p_x, p_y));
    return cell && cell->value().flip_v;
}

bool TileMap::is_cell_transposed(int p_x, int p_y) const {
    const Map<CellKey, TileCell>::Element *cell = tile_map.find(CellKey(p_x, p_y));
    return cell && cell->value().transpose;
}

// An empty cell and a cell showing subtile (0, 0) give the same answer; get_cell tells them apart.
Vector2 TileMap::get_cell_autotile_coord(int p_x, int p_y) const {
    const Map<CellKey, TileCell>::Element *cell = tile_map.find(CellKey(p_x, p_y));
    return cell ? Vector2(cell->value().autotile_coord_x, cell->value().autotile_coord_y) : Vector2();
}

// Drops both the quadrants and the cells, so neither store refers to something the other has lost.
void TileMap::clear() {
    _clear_quadrants();
    tile_map.clear();
    used_size_cache_dirty = true;
}

Array TileMap::get_used_cells() const {
    Array cells;
    for (const Map<CellKey, TileCell>::Element *e = tile_map.front(); e; e = e->next()) {
        (void)cells.push_back(Vector2(e->key().x, e->key().y));
    }
    return cells;
}

// Scans the whole cell store on each call, since cells are not indexed by tile id.
Array TileMap::get_used_cells_by_id(int p_id) const {
    Array cells;
    for (const Map<CellKey, TileCell>::Element *e = tile_map.front(); e; e = e->next()) {
        if (e->value().id == p_id) {
            (void)cells.push_back(Vector2(e->key().x, e->key().y));
        }
    }
    return cells;
}

// Recomputed only after a cell was added, changed or erased. The bounds are first grown over the
// cells' corner points and then widened by one cell: cells (2, 3) and (5, 3) give position (2, 3),
// size (3, 0), and finally size (4, 1). An empty map gives an empty rectangle.
Rect2 TileMap::get_used_rect() {
    if (!used_size_cache_dirty) {
        return used_size_cache;
    }
    if (tile_map.empty()) {
        used_size_cache = Rect2();
    } else {
        // Starts at a real cell; starting from a default rectangle would pull (0, 0) into the
        // result.
        const CellKey first = tile_map.front()->key();
        used_size_cache = Rect2(first.x, first.y, 0, 0);
        for (const Map<CellKey, TileCell>::Element *e = tile_map.front(); e; e = e->next()) {
            used_size_cache.expand_to(Vector2(e->key().x, e->key().y));
        }
        used_size_cache.size += Vector2(1, 1);
    }
    used_size_cache_dirty = false;
    return used_size_cache;
}

void TileMap::fix_invalid_tiles() {
    ERR_FAIL_COND_MSG(tile_set.is_null(), "Cannot fix invalid tiles if Tileset is not open.");
    // Walks a copy, because set_cell erases from tile_map and would remove the very element the
    // loop stands on.
    const Map<CellKey, TileCell> cells = tile_map;
    for (const Map<CellKey, TileCell>::Element *e = cells.front(); e; e = e->next()) {
        const CellKey key = e->key();
        if (!tile_set->has_tile(get_cell(key.x, key.y))) {
            set_cell(key.x, key.y, INVALID_CELL);
        }
    }
}

// -- Autotile bitmasks ----------------------------------------------------------------------------

void TileMap::update_cell_bitmask(int p_x, int p_y) {
    // Chooses the subtile of one cell from its neighbours. For an autotile, eight neighbours at
    // most are tested and turned into a bit mask, which the tile set maps to a subtile; an atlas
    // tile is chosen by priority; a single tile falls back to subtile (0, 0). An empty cell or an
    // id the set does not know is left alone.
    ERR_FAIL_COND_MSG(tile_set.is_null(), "Cannot update cell bitmask if Tileset is not open.");
    const CellKey key(p_x, p_y);
    if (!tile_map.has(key)) {
        return;
    }
    const int id = get_cell(p_x, p_y);
    // The tile set's script answers the neighbour test and the choice, and may free this node or
    // swap its tile set: hold the set, and look the node and the cell up again after each call.
    const Ref<TileSet> set = tile_set;
    if (!set->has_tile(id)) {
        return;
    }
    // An id can be looked up after the node is gone, whereas testing through this would already
    // read freed memory.
    const ObjectID self_id = get_instance_id();
    const Vector2 location(p_x, p_y);
    Vector2 coord;
    switch (set->tile_get_tile_mode(id)) {
        case TileSet::AUTO_TILE: {
            bool alive = true;
            // Asks whether the neighbour at this distance joins up with the tile. Once a call has
            // ended with the node freed, each further call returns false before get_cell could
            // touch a member, so the mask code below can run on without checks of its own.
            auto bound = [&](int p_dx, int p_dy) {
                if (!alive) {
                    return false;
                }
                const bool result = set->is_tile_bound(id, get_cell(p_x + p_dx, p_y + p_dy));
                alive = ObjectDB::get_instance(self_id) != nullptr;
                return alive && result;
            };
            uint16_t mask = 0;
            const TileSet::BitmaskMode bitmask_mode = set->autotile_get_bitmask_mode(id);
            // Example for the minimal 3x3 mode: with neighbours at the top and the top left but
            // none at the left, the corner bit stays off and the mask is top plus centre. In the
            // 2x2 mode the edges serve only to qualify the corners and get no bits of their own.
            if (bitmask_mode == TileSet::BITMASK_2X2 || bitmask_mode == TileSet::BITMASK_3X3_MINIMAL) {
                // A corner counts only with both of its edges.
                if (bound(-1, -1) && bound(0, -1) && bound(-1, 0)) {
                    mask |= TileSet::BIND_TOPLEFT;
                }
                if (bound(1, -1) && bound(0, -1) && bound(1, 0)) {
                    mask |= TileSet::BIND_TOPRIGHT;
                }
                if (bound(-1, 1) && bound(0, 1) && bound(-1, 0)) {
                    mask |= TileSet::BIND_BOTTOMLEFT;
                }
                if (bound(1, 1) && bound(0, 1) && bound(1, 0)) {
                    mask |= TileSet::BIND_BOTTOMRIGHT;
                }
            } else {
                if (bound(-1, -1)) {
                    mask |= TileSet::BIND_TOPLEFT;
                }
                if (bound(1, -1)) {
                    mask |= TileSet::BIND_TOPRIGHT;
                }
                if (bound(-1, 1)) {
                    mask |= TileSet::BIND_BOTTOMLEFT;
                }
                if (bound(1, 1)) {
                    mask |= TileSet::BIND_BOTTOMRIGHT;
                }
            }
            if (bitmask_mode != TileSet::BITMASK_2X2) {
                if (bound(0, -1)) {
                    mask |= TileSet::BIND_TOP;
                }
                if (bound(-1, 0)) {
                    mask |= TileSet::BIND_LEFT;
                }
                // Set without a test, because the cell itself is known to hold the tile.
                mask |= TileSet::BIND_CENTER;
                if (bound(1, 0)) {
                    mask |= TileSet::BIND_RIGHT;
                }
                if (bound(0, 1)) {
                    mask |= TileSet::BIND_BOTTOM;
                }
            }
            // Must come before the next call, which hands this node to the tile set.
            if (!alive) {
                return;
            }
            coord = set->autotile_get_subtile_for_bitmask(id, mask, this, location);
        } break;
        case TileSet::ATLAS_TILE:
            // The flags are looked up at the cell's map position, not at its current subtile.
            if (set->autotile_get_bitmask(id, location) != TileSet::BIND_CENTER) {
                return;
            }
            coord = set->atlastile_get_subtile_by_priority(id, this, location);
            break;
        case TileSet::SINGLE_TILE:
            break;
        default:
            return;
    }
    if (!ObjectDB::get_instance(self_id)) {
        return;
    }
    // Searched afresh, since the script may have erased or replaced the cell, and an element found
    // before the calls could be dangling.
    Map<CellKey, TileCell>::Element *cell = tile_map.find(key);
    if (!cell) {
        return;
    }
    // Written straight into the cell and not through set_cell: the id and flips stay as they are
    // and the used rectangle does not change.
    cell->value().autotile_coord_x = int16_t(truncate_to<int32_t>(coord.x));
    cell->value().autotile_coord_y = int16_t(truncate_to<int32_t>(coord.y));
    // Only an autotile's new subtile is drawn at once; an atlas cell's shows at the next rebuild.
    if (set->tile_get_tile_mode(id) == TileSet::AUTO_TILE) {
        Quadrant *q = _find_quadrant(_quadrant_key(key));
        if (q) {
            _make_quadrant_dirty(q);
        }
    }
}

// Whole cells from p_from (truncated) while the cell is not past p_to; both bounds saturate, and
// NaN visits nothing.
void TileMap::_update_bitmask_rect(float p_from_x, float p_to_x, float p_from_y, float p_to_y) {
    // The counters are 64 bits wide so that stepping past the largest 32-bit cell ends the loop
    // and does not overflow. The second test in each loop compares with the unsaturated bound,
    // which rejects a bound below the 32-bit range. Example: from -0.5 to 2.5 visits cells 0, 1
    // and 2.
    const int64_t first_x = truncate_to<int32_t>(p_from_x);
    const int64_t last_x = truncate_to<int32_t>(Math::floor(double(p_to_x)));
    const int64_t first_y = truncate_to<int32_t>(p_from_y);
    const int64_t last_y = truncate_to<int32_t>(Math::floor(double(p_to_y)));
    const ObjectID self_id = get_instance_id();
    for (int64_t x = first_x; x <= last_x && double(x) <= double(p_to_x); x++) {
        for (int64_t y = first_y; y <= last_y && double(y) <= double(p_to_y); y++) {
            update_cell_bitmask(int(x), int(y));
            if (!ObjectDB::get_instance(self_id)) {
                return; // freed by the tile set's script
            }
        }
    }
}

// Refreshes the 3x3 block around a cell: for (4, 7), columns 3 to 5 and rows 6 to 8. That is how
// far one edit reaches, since a mask looks at direct neighbours only. Empty cells in the block are
// skipped by update_cell_bitmask.
void TileMap::update_bitmask_area(const Vector2 &p_pos) {
    _update_bitmask_rect(p_pos.x - 1, p_pos.x + 1, p_pos.y - 1, p_pos.y + 1);
}

// Corners in reverse order, or two equal corners, mean the whole map; the bound defaults are two
// equal corners, so a call without arguments refreshes every used cell. To refresh around a single
// cell, use update_bitmask_area.
void TileMap::update_bitmask_region(const Vector2 &p_start, const Vector2 &p_end) {
    if (p_end.x < p_start.x || p_end.y < p_start.y || p_end == p_start) {
        // The keys are gathered first, so cells added or erased by the tile set's script do not
        // disturb the loop.
        const Array cells = get_used_cells();
        const ObjectID self_id = get_instance_id();
        for (int i = 0; i < cells.size(); i++) {
            const Vector2 cell = cells[i];
            update_cell_bitmask(int(cell.x), int(cell.y));
            if (!ObjectDB::get_instance(self_id)) {
                return;
            }
        }
        return;
    }
    // Widened by one cell on each side, because cells just outside the region have neighbours
    // inside it.
    _update_bitmask_rect(p_start.x - 1, p_end.x + 1, p_start.y - 1, p_end.y + 1);
}

// -- Coordinates ----------------------------------------------------------------------------------

Transform2D TileMap::get_cell_transform() const {
    // Gives the axes that one step in x and one step in y follow. Example for isometric cells of
    // 64x32: the x axis is (32, 16) and the y axis (-32, 16), so cell (1, 1) lies at (0, 32),
    // straight below cell (0, 0).
    const float cx = float(cell_size.x), cy = float(cell_size.y);
    switch (mode) {
        case MODE_SQUARE:
            return Transform2D(cx, 0, 0, cy, 0, 0);
        case MODE_ISOMETRIC:
            return Transform2D(cx * 0.5f, cy * 0.5f, -cx * 0.5f, cy * 0.5f, 0, 0);
        case MODE_CUSTOM:
            return custom_transform;
    }
    return Transform2D();
}

Vector2 TileMap::get_cell_draw_offset() const {
    // Moves from a cell's map point to the left and top of the area it is drawn in. An isometric
    // cell 64 wide spans x from -32 to 32 around its point, hence the -32. For a custom transform
    // the smallest axis component is taken, or 0: axes (20, -5) and (-8, 16) give (-8, -5).
    switch (mode) {
        case MODE_SQUARE:
            return Vector2();
        case MODE_ISOMETRIC:
            return Vector2(-cell_size.x * 0.5f, 0);
        case MODE_CUSTOM: {
            const Vector2 x_axis = custom_transform.elements[0];
            const Vector2 y_axis = custom_transform.elements[1];
            return Vector2(MIN(0.0f, MIN(x_axis.x, y_axis.x)), MIN(0.0f, MIN(x_axis.y, y_axis.y)));
        }
    }
    return Vector2();
}

// The half offset shifts every second row or column along the cell transform's own axis, so it
// follows a skewed or isometric grid too. Example: square cells of 64 with HALF_OFFSET_X put cell
// (2, 3) at (160, 192), since row 3 is odd. The parity test uses != 0 because a negative odd
// number leaves -1.
Vector2 TileMap::_map_to_world(int p_x, int p_y, bool p_ignore_half_offset) const {
    const Transform2D xform = get_cell_transform();
    Vector2 ret = xform.xform(Vector2(p_x, p_y));
    if (p_ignore_half_offset) {
        return ret;
    }
    switch (half_offset) {
        case HALF_OFFSET_X:
            if (p_y % 2 != 0) {
                ret += xform.elements[0] * 0.5f;
            }
            break;
        case HALF_OFFSET_NEGATIVE_X:
            if (p_y % 2 != 0) {
                ret += xform.elements[0] * -0.5f;
            }
            break;
        case HALF_OFFSET_Y:
            if (p_x % 2 != 0) {
                ret += xform.elements[1] * 0.5f;
            }
            break;
        case HALF_OFFSET_NEGATIVE_Y:
            if (p_x % 2 != 0) {
                ret += xform.elements[1] * -0.5f;
            }
            break;
        default:
            break;
    }
    return ret;
}

// The result is the cell's map point in local coordinates, not its centre. Fractions of the cell
// coordinate are dropped towards zero first.
Vector2 TileMap::map_to_world(const Vector2 &p_pos, bool p_ignore_half_offset) const {
    return _map_to_world(truncate_to<int32_t>(p_pos.x), truncate_to<int32_t>(p_pos.y), p_ignore_half_offset);
}

Vector2 TileMap::world_to_map(const Vector2 &p_pos) const {
    const Transform2D xform = get_cell_transform();
    // A custom transform may be singular: its inverse would turn every position into NaN cells.
    ERR_FAIL_COND_V_MSG(xform.basis_determinant() == 0, Vector2(),
                        "The cell transform cannot be inverted: its x and y axes are parallel.");
    Vector2 ret = xform.affine_inverse().xform(p_pos);
    // A small nudge in cell units: the inverse may turn an exact border into 2.9999999, which
    // floor would assign to the cell before.
    ret += Vector2(0.00005f, 0.00005f);
    switch (half_offset) {
        case HALF_OFFSET_X:
            // The row decides the shift, and the shift changes only x, so the row read here stays
            // valid for the result.
            if (truncate_to<int32_t>(Math::floor(ret.y)) % 2 != 0) {
                ret.x -= 0.5f;
            }
            break;
        case HALF_OFFSET_NEGATIVE_X:
            if (truncate_to<int32_t>(Math::floor(ret.y)) % 2 != 0) {
                ret.x += 0.5f;
            }
            break;
        case HALF_OFFSET_Y:
            if (truncate_to<int32_t>(Math::floor(ret.x)) % 2 != 0) {
                ret.y -= 0.5f;
            }
            break;
        case HALF_OFFSET_NEGATIVE_Y:
            if (truncate_to<int32_t>(Math::floor(ret.x)) % 2 != 0) {
                ret.y += 0.5f;
            }
            break;
        default:
            break;
    }
    // Floored so that positions left of or above the origin land in cell -1 and not in cell 0.
    return ret.floor();
}

// -- Stored form ----------------------------------------------------------------------------------

void TileMap::_set_tile_data(const PoolVector<int> &p_data) {
    // Replaces all cells with stored ones. The layout depends on format, which therefore has to be
    // set earlier: two integers per cell in the first format, three in the second, whose third
    // holds the subtile. A newer format or an incomplete last record is rejected before the
    // present cells are touched.
    ERR_FAIL_COND(format > FORMAT_2);
    const int c = p_data.size();
    const int offset = format == FORMAT_2 ? 3 : 2;
    ERR_FAIL_COND_MSG(c % offset != 0, "Corrupted tile data.");

    _clear_quadrants();
    tile_map.clear();
    used_size_cache_dirty = true;

    PoolVector<int>::Read r = p_data.read();
    for (int i = 0; i < c; i += offset) {
        const uint32_t position = uint32_t(r[i]);
        const uint32_t v = uint32_t(r[i + 1]);
        // The low half is x and the high half y, each read back as a signed 16-bit number: 262142
        // is 0xFFFE + 3 * 65536, which is cell (-2, 3).
        const int16_t x = int16_t(position & 0xFFFF);
        const int16_t y = int16_t(position >> 16);
        // The top three bits carry the flips and the transposition; the mask below keeps the
        // remaining 29 for the tile id.
        const bool flip_h = v & (1u << 29);
        const bool flip_v = v & (1u << 30);
        const bool transpose = v & (1u << 31);
        const int id = int(v & 0x1FFFFFFF);
        Vector2 coord;
        if (offset == 3) {
            const uint32_t packed = uint32_t(r[i + 2]);
            coord = Vector2(int16_t(packed & 0xFFFF), int16_t(packed >> 16));
        }
        // Going through set_cell builds the quadrants and queues the rebuild along the way.
        set_cell(x, y, id, flip_h, flip_v, transpose, coord);
    }
}

// Writes three integers per cell in key order, whatever format the cells were loaded from; an
// empty array is returned when the memory cannot be had.
PoolVector<int> TileMap::_get_tile_data() const {
    PoolVector<int> data;
    if (data.resize(tile_map.size() * 3) != OK) {
        return PoolVector<int>();
    }
    PoolVector<int>::Write w = data.write();
    int i = 0;
    for (const Map<CellKey, TileCell>::Element *e = tile_map.front(); e; e = e->next()) {
        const TileCell &c = e->value();
        // The casts to 16 bits come before the widening. A negative x would otherwise be extended
        // with ones and overwrite the y half. Cell (-2, 3) becomes 65534 + 196608 = 262142.
        w[i++] = int((uint32_t(uint16_t(e->key().x))) | (uint32_t(uint16_t(e->key().y)) << 16));
        uint32_t v = uint32_t(int32_t(c.id));
        if (c.flip_h) {
            v |= 1u << 29;
        }
        if (c.flip_v) {
            v |= 1u << 30;
        }
        if (c.transpose) {
            v |= 1u << 31;
        }
        w[i++] = int(v);
        w[i++] = int(uint32_t(uint16_t(c.autotile_coord_x)) | (uint32_t(uint16_t(c.autotile_coord_y)) << 16));
    }
    return data;
}

// The format is merely remembered here, as the key to a following tile_data. Any array type is
// accepted and converted to integers; a value of another type returns false and counts as not
// handled.
bool TileMap::_set(const StringName &p_name, const Variant &p_value) {
    if (p_name == "format") {
        if (p_value.get_type() == Variant::INT) {
            format = int(p_value);
            return true;
        }
    } else if (p_name == "tile_data") {
        if (p_value.get_type() >= Variant::ARRAY && p_value.get_type() <= Variant::POOL_COLOR_ARRAY) {
            _set_tile_data(p_value);
            return true;
        }
    }
    return false;
}

// Reports the layout that _get_tile_data writes and not the format last loaded, so that a saved
// pair of the two values fits together.
bool TileMap::_get(const StringName &p_name, Variant &r_ret) const {
    if (p_name == "format") {
        r_ret = int(FORMAT_2);
        return true;
    }
    if (p_name == "tile_data") {
        r_ret = _get_tile_data();
        return true;
    }
    return false;
}

void TileMap::_get_property_list(List<PropertyInfo> *p_list) const {
    // Listed before tile_data, so that restoring in this order sets the format before the cells
    // are decoded.
    p_list->push_back(PropertyInfo(Variant::INT, "format", PROPERTY_HINT_NONE, "",
                                   PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
    p_list->push_back(PropertyInfo(Variant::POOL_INT_ARRAY, "tile_data", PROPERTY_HINT_NONE, "",
                                   PROPERTY_USAGE_NOEDITOR | PROPERTY_USAGE_INTERNAL));
}

// -- Quadrants ------------------------------------------------------------------------------------

TileMap::Quadrant *TileMap::_create_quadrant(const CellKey &p_key) {
    // Makes an empty quadrant with its place and its collision holder; the caller adds the cells.
    // Example: size 16, square cells of 64 and key (1, 0) start at cell (16, 0), so the origin is
    // (1024, 0), or (1024 + 32, 32) with a centred tile origin.
    const int s = _get_quadrant_size();
    Quadrant *q = memnew(Quadrant);
    q->origin = _map_to_world(p_key.x * s, p_key.y * s) + get_cell_draw_offset();
    if (tile_origin == TILE_ORIGIN_CENTER) {
        q->origin += Vector2(cell_size.x / 2, cell_size.y / 2);
    } else if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT) {
        q->origin.y += cell_size.y;
    }
    Transform2D xform;
    xform.set_origin(q->origin);

    Physics2DServer *ps = Physics2DServer::get_singleton();
    // Shapes go either to an owner on the collision parent or to a body of the quadrant's own.
    // Without a parent the owner is -1, which the other methods read as none.
    if (use_parent) {
        q->shape_owner = collision_parent ? int(collision_parent->create_shape_owner(this)) : -1;
    } else if (ps) { // without a physics server (tools, fuzzing) the cells only draw
        q->body = ps->body_create();
        ps->body_set_mode(q->body, use_kinematic ? Physics2DServer::BODY_MODE_KINEMATIC
                                                 : Physics2DServer::BODY_MODE_STATIC);
        // Lets a collision with the body be traced back to this node.
        ps->body_attach_object_instance_id(q->body, get_instance_id());
        ps->body_set_collision_layer(q->body, collision_layer);
        ps->body_set_collision_mask(q->body, collision_mask);
        ps->body_set_param(q->body, Physics2DServer::BODY_PARAM_FRICTION, friction);
        ps->body_set_param(q->body, Physics2DServer::BODY_PARAM_BOUNCE, bounce);
        // Outside the tree the body gets neither a space nor a global place. Entering the tree
        // recreates the quadrants and supplies both.
        if (is_inside_tree()) {
            xform = get_global_transform() * xform;
            Ref<World2D> world = get_world_2d();
            if (world.is_valid()) {
                ps->body_set_space(q->body, world->get_space());
            }
        }
        ps->body_set_state(q->body, Physics2DServer::BODY_STATE_TRANSFORM, xform);
    }
    // Draw indices run across all quadrants, so a new one in the middle requires renumbering.
    quadrant_order_dirty = true;
    quadrant_map.insert(p_key, q);
    return q;
}

// Frees what the visual server holds for the quadrant. The cell list, the body or shape owner and
// the navigation regions stay, since a rebuild deals with those separately.
void TileMap::_release_quadrant(Quadrant *p_quadrant) {
    VisualServer *vs = VisualServer::get_singleton();
    for (int i = 0; i < p_quadrant->canvas_items.size(); i++) {
        vs->free(p_quadrant->canvas_items[i]);
    }
    p_quadrant->canvas_items.clear();
    for (const Map<CellKey, RID>::Element *e = p_quadrant->occluders.front(); e; e = e->next()) {
        vs->free(e->value());
    }
    p_quadrant->occluders.clear();
    p_quadrant->occluder_xforms.clear();
}

// Takes a quadrant apart completely. The use_parent flag must still have the value it had when the
// quadrant was created, because it decides whether an owner or a body is freed;
// set_collision_use_parent therefore clears before it changes the flag. p_key may refer to the map
// element itself, so it must not be read after the erase.
void TileMap::_erase_quadrant(const CellKey &p_key) {
    Map<CellKey, Quadrant *>::Element *e = quadrant_map.find(p_key);
    ERR_FAIL_COND(!e);
    Quadrant *q = e->value();
    if (use_parent) {
        if (collision_parent && q->shape_owner >= 0) {
            collision_parent->remove_shape_owner(uint32_t(q->shape_owner));
        }
    } else if (q->body.is_valid() && Physics2DServer::get_singleton()) {
        Physics2DServer::get_singleton()->free(q->body);
        q->body = RID();
    }
    _release_quadrant(q);
    _clear_quadrant_nav_regions(q);
    // The link is part of the quadrant; left in the list, it would be followed after the memory is
    // freed.
    if (q->dirty_link.in_list()) {
        dirty_quadrant_list.remove(&q->dirty_link);
    }
    quadrant_map.erase(e);
    if (last_quadrant == q) {
        last_quadrant = nullptr;
    }
    memdelete(q);
}

// Lists the quadrant once, however often it is edited, and queues a single deferred update per
// batch, with pending_update as the guard. Callers that run the update themselves pass false for
// p_schedule. Outside the tree nothing is queued, since entering it rebuilds all quadrants anyway.
void TileMap::_make_quadrant_dirty(Quadrant *p_quadrant, bool p_schedule) {
    if (!p_quadrant->dirty_link.in_list()) {
        dirty_quadrant_list.add(&p_quadrant->dirty_link);
    }
    if (pending_update) {
        return;
    }
    pending_update = true;
    if (is_inside_tree() && p_schedule) {
        (void)MessageQueue::get_singleton()->push_call(this, "update_dirty_quadrants");
    }
}

void TileMap::_clear_quadrants() {
    // Takes the first element anew each time, because _erase_quadrant removes it from the map.
    while (!quadrant_map.empty()) {
        _erase_quadrant(quadrant_map.front()->key());
    }
}

// Builds the quadrants again from the cell store, which holds all that is needed. Also serves as
// the handler of the tile set's changed signal.
void TileMap::_recreate_quadrants() {
    _clear_quadrants();
    for (const Map<CellKey, TileCell>::Element *e = tile_map.front(); e; e = e->next()) {
        const CellKey quadrant_key = _quadrant_key(e->key());
        Quadrant *q = _find_quadrant(quadrant_key);
        if (!q) {
            q = _create_quadrant(quadrant_key);
        }
        _insert_sorted(q->cells, e->key());
        // Not scheduled, since the update runs directly at the end of this method.
        _make_quadrant_dirty(q, false);
    }
    update_dirty_quadrants();
}

void TileMap::update_dirty_quadrants() {
    // A deferred call that arrives after a direct update finds nothing pending and ends here.
    if (!pending_update) {
        return;
    }
    // Nothing can be built without a tree or a tile set. The dirty links remain, but the flag is
    // lowered so that a later edit can schedule again; entering the tree or setting a tile set
    // recreates the quadrants.
    if (!is_inside_tree() || tile_set.is_null()) {
        pending_update = false;
        return;
    }
    const Vector2 draw_offset = get_cell_draw_offset();
    while (dirty_quadrant_list.first()) {
        Quadrant *q = dirty_quadrant_list.first()->self();
        _rebuild_quadrant(q, draw_offset);
        dirty_quadrant_list.remove(&q->dirty_link);
        quadrant_order_dirty = true;
    }
    pending_update = false;

    if (quadrant_order_dirty) {
        // Numbering starts at the smallest int and goes up in quadrant key order, then in creation
        // order within a quadrant. The value is written as a subtraction because 2147483648 does
        // not fit an int literal.
        int index = -2147483647 - 1;
        VisualServer *vs = VisualServer::get_singleton();
        for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
            const Vector<RID> &items = e->value()->canvas_items;
            for (int i = 0; i < items.size(); i++) {
                vs->canvas_item_set_draw_index(items[i], index++);
            }
        }
        quadrant_order_dirty = false;
    }
}

// Empties the quadrant and builds it again cell by cell. The canvas item, material and z index of
// the previous cell travel from call to call, so that neighbouring cells can share an item.
void TileMap::_rebuild_quadrant(Quadrant *p_quadrant, const Vector2 &p_draw_offset) {
    _release_quadrant(p_quadrant);
    // Regions built before baking was switched off go too: nothing else would free them.
    _clear_quadrant_nav_regions(p_quadrant);
    if (!use_parent) {
        if (p_quadrant->body.is_valid()) {
            Physics2DServer::get_singleton()->body_clear_shapes(p_quadrant->body);
        }
    } else if (collision_parent && p_quadrant->shape_owner >= 0) {
        collision_parent->shape_owner_clear_shapes(uint32_t(p_quadrant->shape_owner));
    }
    // Starts at 0, which is right because the shapes of the body or owner were cleared just above.
    int shape_index = 0;
    RID prev_item;
    Ref<ShaderMaterial> prev_material;
    int prev_z = 0;
    for (int i = 0; i < p_quadrant->cells.size(); i++) {
        _rebuild_cell(p_quadrant, p_quadrant->cells[i], p_draw_offset, shape_index, prev_item, prev_material,
                      prev_z);
    }
}

// Builds everything one cell contributes: its drawing, shapes, navigation region and occluder. The
// last four parameters carry state between cells and are updated here.
void TileMap::_rebuild_cell(Quadrant *p_quadrant, const CellKey &p_key, const Vector2 &p_draw_offset,
                            int &r_shape_index, RID &r_prev_item, Ref<ShaderMaterial> &r_prev_material,
                            int &r_prev_z) {
    const Map<CellKey, TileCell>::Element *cell_element = tile_map.find(p_key);
    if (!cell_element) {
        return;
    }
    const TileCell &c = cell_element->value();
    const int id = c.id;
    // A cell whose tile is missing from the set stays stored but contributes nothing; it returns
    // when the set regains the tile, and fix_invalid_tiles removes it for good.
    if (!tile_set->has_tile(id)) {
        return;
    }
    // Only the drawing needs the texture: the tiles of a set made without images (a server's)
    // still collide, navigate and occlude.
    const Ref<Texture> tex = tile_set->tile_get_texture(id);
    VisualServer *vs = VisualServer::get_singleton();
    Vector2 tile_ofs = tile_set->tile_get_texture_offset(id);
    const Vector2 wofs = _map_to_world(p_key.x, p_key.y);
    // Relative to the quadrant's origin, where the canvas item and the body sit. With square cells
    // of 64 and origin (1024, 0), cell (17, 2) gets (1088, 128) - (1024, 0) = (64, 128). A tile
    // origin added to the quadrant cancels out here, because it is subtracted again.
    const Vector2 offset = wofs - p_quadrant->origin + p_draw_offset;
    const TileSet::TileMode tile_mode = tile_set->tile_get_tile_mode(id);
    const bool subtiled = tile_mode == TileSet::AUTO_TILE || tile_mode == TileSet::ATLAS_TILE;
    const Vector2 autotile_coord(c.autotile_coord_x, c.autotile_coord_y);

    // Canvas item: shared with the previous cell while the material and z index stay.
    const Ref<ShaderMaterial> material = tile_set->tile_get_material(id);
    int z_index = tile_set->tile_get_z_index(id);
    if (subtiled) {
        z_index += tile_set->autotile_get_z_index(id, autotile_coord);
    }
    RID canvas_item;
    // Compared with the immediately preceding item only. Tiles with materials A, B, A need three
    // items; putting the third into the first would draw it below B.
    if (tex.is_valid() && r_prev_item.is_valid() && material == r_prev_material && z_index == r_prev_z) {
        canvas_item = r_prev_item;
    } else if (tex.is_valid()) {
        canvas_item = vs->canvas_item_create();
        if (material.is_valid()) {
            vs->canvas_item_set_material(canvas_item, material->get_rid());
        }
        vs->canvas_item_set_parent(canvas_item, get_canvas_item());
        // The item hangs below the map's own canvas item, so this makes it take over a material
        // set on the map. _update_item_material_state applies the same rule later and has to
        // match.
        vs->canvas_item_set_use_parent_material(canvas_item, get_use_parent_material() || get_material().is_valid());
        Transform2D xform;
        xform.set_origin(p_quadrant->origin);
        vs->canvas_item_set_transform(canvas_item, xform);
        vs->canvas_item_set_light_mask(canvas_item, get_light_mask());
        vs->canvas_item_set_z_index(canvas_item, z_index);
        p_quadrant->canvas_items.push_back(canvas_item);
        r_prev_item = canvas_item;
        r_prev_material = material;
        r_prev_z = z_index;
    }

    // The drawn rectangle.
    Rect2 r = tile_set->tile_get_region(id);
    if (subtiled) {
        // Steps to the subtile: with size 16x16, spacing 2 and coordinate (3, 1), the region moves
        // by (54, 18).
        const int spacing = tile_set->autotile_get_spacing(id);
        r.size = tile_set->autotile_get_size(id);
        r.position += (r.size + Vector2(spacing, spacing)) * autotile_coord;
    }
    const bool whole_texture = r == Rect2();
    // Without a texture a whole-texture tile is taken to be one cell in size.
    const Size2 s = !whole_texture ? r.size : tex.is_valid() ? tex->get_size() : Size2(cell_size.x, cell_size.y);
    Rect2 rect(offset.floor(), s + Size2(draw_size_pad, draw_size_pad));

    // Corrects non-square tiles in the older placement mode. It has to precede the swap and the
    // sign changes below, which act on the corrected offset. Example, padding aside: a tile 16
    // wide and 32 high with flip_v alone gets 16 added to tile_ofs.y, and the flip turns that into
    // -16, so it moves up.
    if (compatibility_mode && !centered_textures) {
        if (rect.size.y > rect.size.x) {
            if ((c.flip_h && (c.flip_v || c.transpose)) || (c.flip_v && !c.transpose)) {
                tile_ofs.y += rect.size.y - rect.size.x;
            }
        } else if (rect.size.y < rect.size.x) {
            if ((c.flip_v && (c.flip_h || c.transpose)) || (c.flip_h && !c.transpose)) {
                tile_ofs.x += rect.size.x - rect.size.y;
            }
        }
    }
    if (c.transpose) {
        SWAP(tile_ofs.x, tile_ofs.y);
        // A transposed tile is as wide as its region is high, so each axis is centred with the
        // other axis's size.
        if (centered_textures) {
            rect.position.x += cell_size.x / 2 - rect.size.y * 0.5f;
            rect.position.y += cell_size.y / 2 - rect.size.x * 0.5f;
        }
    } else if (centered_textures) {
        // Half the size is cut to whole pixels: a 15 pixel tile in a 64 pixel cell starts at 32 -
        // 7 = 25.
        rect.position.x += cell_size.x / 2 - truncate_to<int32_t>(rect.size.x * 0.5f);
        rect.position.y += cell_size.y / 2 - truncate_to<int32_t>(rect.size.y * 0.5f);
    }
    // The negative size asks for a mirrored drawing, and the texture offset is mirrored along with
    // it.
    if (c.flip_h) {
        rect.size.x = -rect.size.x;
        tile_ofs.x = -tile_ofs.x;
    }
    if (c.flip_v) {
        rect.size.y = -rect.size.y;
        tile_ofs.y = -tile_ofs.y;
    }
    // In the older mode the tile origin shifts the image itself, against the usual direction on a
    // flipped axis: for cells of 64 with a centred origin, by 32, or by -32 when flipped. With a
    // bottom left origin, a transposed tile shifts along x instead of y.
    if (compatibility_mode && !centered_textures && tile_origin != TILE_ORIGIN_TOP_LEFT) {
        if (tile_origin == TILE_ORIGIN_CENTER) {
            rect.position += tile_ofs;
            rect.position.x += c.flip_h ? -(cell_size.x / 2) : cell_size.x / 2;
            rect.position.y += c.flip_v ? -(cell_size.y / 2) : cell_size.y / 2;
        } else if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT) {
            rect.position += tile_ofs;
            if (c.transpose) {
                rect.position.x += c.flip_h ? -cell_size.x : cell_size.x;
            } else {
                rect.position.y += c.flip_v ? -cell_size.y : cell_size.y;
            }
        }
    } else {
        rect.position += tile_ofs;
    }

    const Color modulate = tile_set->tile_get_modulate(id) * get_self_modulate();
    const Ref<Texture> normal_map = tile_set->tile_get_normal_map(id);
    // A tile without a region of its own draws the full texture; otherwise the computed region is
    // cut out, with clip_uv passed on.
    if (tex.is_valid() && whole_texture) {
        tex->draw_rect(canvas_item, rect, false, modulate, c.transpose, normal_map);
    } else if (tex.is_valid()) {
        tex->draw_rect_region(canvas_item, rect, r, modulate, c.transpose, normal_map, clip_uv);
    }

    // Shapes of the cell's subtile (or of the whole tile).
    const Vector<TileSet::ShapeData> shapes = tile_set->tile_get_shapes(id);
    for (int i = 0; i < shapes.size(); i++) {
        const TileSet::ShapeData &shape_data = shapes[i];
        if (shape_data.shape.is_null()) {
            continue;
        }
        // The shapes of all subtiles are in one list, so those of other subtiles are skipped. A
        // single tile takes the whole list.
        if (tile_mode != TileSet::SINGLE_TILE && shape_data.autotile_coord != autotile_coord) {
            continue;
        }
        Transform2D xform;
        // Relative to the quadrant's origin like the drawing; tile_ofs already has its swap and
        // signs applied at this point.
        xform.set_origin(offset.floor() + tile_ofs);
        // The shape's own position goes in separately, because mirroring has to reflect it within
        // the tile. Only its rotation and scale are multiplied in afterwards; using the full
        // transform would count the position twice.
        _fix_cell_transform(xform, c, shape_data.shape_transform.get_origin(), s);
        xform *= shape_data.shape_transform.untranslated();
        // Looked up only when present: most shapes are not split, and a missing key is reported.
        const Variant decomposed =
            shape_data.shape->has_meta("decomposed") ? shape_data.shape->get_meta("decomposed") : Variant();
        // A shape split into convex parts is added part by part. Each part takes its own shape
        // index but carries the same cell and one-way settings.
        if (decomposed.get_type() == Variant::ARRAY) {
            const Array parts = decomposed;
            for (int j = 0; j < parts.size(); j++) {
                Ref<ConvexPolygonShape2D> part(parts[j]);
                if (part.is_valid()) {
                    _add_shape(r_shape_index, p_quadrant, part, shape_data, xform, Vector2(p_key.x, p_key.y));
                }
            }
        } else {
            _add_shape(r_shape_index, p_quadrant, shape_data.shape, shape_data, xform, Vector2(p_key.x, p_key.y));
        }
    }

    // Navigation region.
    Navigation2DServer *ns = Navigation2DServer::get_singleton();
    if (bake_navigation && ns) {
        const Ref<NavigationPolygon> polygon = subtiled ? tile_set->autotile_get_navigation_polygon(id, autotile_coord)
                                                        : tile_set->tile_get_navigation_polygon(id);
        if (polygon.is_valid()) {
            const Vector2 polygon_offset = subtiled ? Vector2() : tile_set->tile_get_navigation_polygon_offset(id);
            Transform2D xform;
            // Regions and occluders do not hang on the quadrant, so its origin is added back,
            // giving a transform in the map's space.
            xform.set_origin(offset.floor() + p_quadrant->origin + tile_ofs);
            _fix_cell_transform(xform, c, polygon_offset, s);
            Quadrant::NavRegion nav;
            nav.region = ns->region_create();
            // Kept without the map's own transform, so that moving the map needs one
            // multiplication per region and no rebuild.
            nav.xform = xform;
            if (nav.region.is_valid()) {
                ns->region_set_map(nav.region, _navigation_map());
                ns->region_set_navigation_layers(nav.region, navigation_layers);
                ns->region_set_transform(nav.region, _navigation_relative_transform() * xform);
                ns->region_set_navpoly(nav.region, polygon);
            }
            p_quadrant->nav_regions[p_key] = nav;
        }
    }

    // Light occluder.
    const Ref<OccluderPolygon2D> occluder =
        subtiled ? tile_set->autotile_get_light_occluder(id, autotile_coord) : tile_set->tile_get_light_occluder(id);
    if (occluder.is_valid()) {
        Transform2D xform;
        xform.set_origin(offset.floor() + p_quadrant->origin);
        _fix_cell_transform(xform, c, tile_set->tile_get_occluder_offset(id), s);
        const RID occluder_rid = vs->canvas_light_occluder_create();
        // Occluders are placed directly on the canvas, hence the global transform. The transform
        // in the map's space is stored under the same key for _update_quadrant_transform.
        vs->canvas_light_occluder_set_transform(occluder_rid, get_global_transform() * xform);
        vs->canvas_light_occluder_set_polygon(occluder_rid, occluder->get_rid());
        vs->canvas_light_occluder_attach_to_canvas(occluder_rid, get_canvas());
        vs->canvas_light_occluder_set_light_mask(occluder_rid, occluder_light_mask);
        // Covers the visibility at the time of building; later changes are passed on by the
        // visibility notification.
        vs->canvas_light_occluder_set_enabled(occluder_rid, is_visible());
        p_quadrant->occluders[p_key] = occluder_rid;
        p_quadrant->occluder_xforms[p_key] = xform;
    }
}

// Adds one shape to whichever object collides for the quadrant. The metadata is the cell's
// coordinate, which lets a collision on a shape be led back to its cell.
void TileMap::_add_shape(int &r_shape_index, Quadrant *p_quadrant, const Ref<Shape2D> &p_shape,
                         const TileSet::ShapeData &p_shape_data, const Transform2D &p_xform,
                         const Vector2 &p_metadata) {
    Physics2DServer *ps = Physics2DServer::get_singleton();
    if (use_parent) {
        if (collision_parent && p_quadrant->shape_owner >= 0 && ps) {
            Transform2D xform = p_xform;
            // The parent knows nothing of quadrants, so the shape is moved by the quadrant's
            // origin and then by this node's local transform.
            xform.set_origin(xform.get_origin() + p_quadrant->origin);
            const uint32_t owner = uint32_t(p_quadrant->shape_owner);
            collision_parent->shape_owner_add_shape(owner, p_shape);
            // r_shape_index counts within this owner, whereas the physics server needs the index
            // among all shapes of the parent.
            const int real_index = collision_parent->shape_owner_get_shape_index(owner, r_shape_index);
            const RID rid = collision_parent->get_rid();
            // For an area only the transform is set; metadata and one-way collision are passed on
            // for bodies.
            if (Object::cast_to<Area2D>(collision_parent)) {
                ps->area_set_shape_transform(rid, real_index, get_transform() * xform);
            } else {
                ps->body_set_shape_transform(rid, real_index, get_transform() * xform);
                ps->body_set_shape_metadata(rid, real_index, p_metadata);
                ps->body_set_shape_as_one_way_collision(rid, real_index, p_shape_data.one_way_collision,
                                                        p_shape_data.one_way_collision_margin);
            }
        }
    } else if (p_quadrant->body.is_valid()) {
        // The quadrant's body sits at the quadrant's origin and holds these shapes alone, so both
        // the transform and the running index can be used unchanged.
        ps->body_add_shape(p_quadrant->body, p_shape->get_rid(), p_xform);
        ps->body_set_shape_metadata(p_quadrant->body, r_shape_index, p_metadata);
        ps->body_set_shape_as_one_way_collision(p_quadrant->body, r_shape_index, p_shape_data.one_way_collision,
                                                p_shape_data.one_way_collision_margin);
    }
    r_shape_index++;
}

// Gives the axes and position of something attached to a tile the same transposition and flips as
// the image. Example outside the older mode: a 32x16 tile, offset (4, 6), transposed and flipped
// in x. The swap gives offset (6, 4) and size 16x32, then x becomes 16 - 6 = 10, so the result is
// (10, 4).
void TileMap::_fix_cell_transform(Transform2D &r_xform, const TileCell &p_cell, const Vector2 &p_offset,
                                  const Size2 &p_size) const {
    Size2 size = p_size;
    Vector2 offset = p_offset;
    const bool legacy = compatibility_mode && !centered_textures;
    // Tile origin and non-square correction are added before the swap and flips so that they are
    // turned along with the offset.
    if (legacy) {
        if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT) {
            offset.y += cell_size.y;
        } else if (tile_origin == TILE_ORIGIN_CENTER) {
            offset += Vector2(cell_size.x / 2, cell_size.y / 2);
        }
        if (size.y > size.x) {
            if ((p_cell.flip_h && (p_cell.flip_v || p_cell.transpose)) || (p_cell.flip_v && !p_cell.transpose)) {
                offset.y += size.y - size.x;
            }
        } else if (size.y < size.x) {
            if ((p_cell.flip_v && (p_cell.flip_h || p_cell.transpose)) || (p_cell.flip_h && !p_cell.transpose)) {
                offset.x += size.x - size.y;
            }
        }
    }
    // The size is swapped too, because the flips below reflect within the width and height as
    // drawn.
    if (p_cell.transpose) {
        SWAP(r_xform.elements[0].x, r_xform.elements[0].y);
        SWAP(r_xform.elements[1].x, r_xform.elements[1].y);
        SWAP(offset.x, offset.y);
        SWAP(size.x, size.y);
    }
    if (p_cell.flip_h) {
        r_xform.elements[0].x = -r_xform.elements[0].x;
        r_xform.elements[1].x = -r_xform.elements[1].x;
        if (!legacy || tile_origin == TILE_ORIGIN_TOP_LEFT || tile_origin == TILE_ORIGIN_BOTTOM_LEFT) {
            offset.x = size.x - offset.x;
        } else if (tile_origin == TILE_ORIGIN_CENTER) {
            offset.x = size.x - offset.x * 0.5f;
        }
    }
    if (p_cell.flip_v) {
        r_xform.elements[0].y = -r_xform.elements[0].y;
        r_xform.elements[1].y = -r_xform.elements[1].y;
        if (!legacy || tile_origin == TILE_ORIGIN_TOP_LEFT) {
            offset.y = size.y - offset.y;
        } else if (tile_origin == TILE_ORIGIN_BOTTOM_LEFT || tile_origin == TILE_ORIGIN_CENTER) {
            offset.y += size.y;
        }
    }
    if (centered_textures) {
        // Centres by the same whole-pixel rule as an untransposed image: a 16 pixel tile in a 64
        // pixel cell moves by 32 - 8 = 24.
        offset.x += cell_size.x / 2 - truncate_to<int32_t>(size.x * 0.5f);
        offset.y += cell_size.y / 2 - truncate_to<int32_t>(size.y * 0.5f);
    }
    // Added to the position the caller has already put into the transform, so the caller must set
    // that first.
    r_xform.elements[2] += offset;
}

// An empty RID takes the bodies out of simulation while keeping them alive. With a collision
// parent there are no bodies to move.
void TileMap::_update_quadrant_space(RID p_space) {
    Physics2DServer *ps = Physics2DServer::get_singleton();
    if (use_parent || !ps) {
        return;
    }
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        ps->body_set_space(e->value()->body, p_space);
    }
}

void TileMap::_clear_quadrant_nav_regions(Quadrant *p_quadrant) {
    Navigation2DServer *ns = Navigation2DServer::get_singleton();
    for (const Map<CellKey, Quadrant::NavRegion>::Element *e = p_quadrant->nav_regions.front(); e; e = e->next()) {
        if (ns && e->value().region.is_valid()) {
            // The region is taken off its map before it is freed. The records are dropped even
            // when there is no server.
            ns->region_set_map(e->value().region, RID());
            ns->free(e->value().region);
        }
    }
    p_quadrant->nav_regions.clear();
}

Transform2D TileMap::_navigation_relative_transform() const {
    // Without a Navigation2D the regions go on the world's map, which is in canvas coordinates.
    return navigation_node ? get_relative_transform_to_parent(navigation_node) : get_global_transform();
}

// Has to choose between node and world in the same way as _navigation_relative_transform;
// otherwise regions would be put on one map with coordinates meant for the other. The node is held
// as a Node2D, hence the call by name.
RID TileMap::_navigation_map() const {
    if (navigation_node) {
        return navigation_node->call("get_rid");
    }
    const Ref<World2D> world = get_world_2d();
    return world.is_valid() ? world->get_navigation_map() : RID();
}

// Sends new transforms to everything that is not a child canvas item of this node. Shapes on a
// collision parent are not covered; they depend on the local transform and are rebuilt by its own
// notification.
void TileMap::_update_quadrant_transform() {
    if (!is_inside_tree()) {
        return;
    }
    const Transform2D global = get_global_transform();
    Navigation2DServer *ns = Navigation2DServer::get_singleton();
    const Transform2D nav_rel = bake_navigation ? _navigation_relative_transform() : Transform2D();
    Physics2DServer *ps = Physics2DServer::get_singleton();
    VisualServer *vs = VisualServer::get_singleton();
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        const Quadrant *q = e->value();
        if (!use_parent && ps) {
            Transform2D xform;
            xform.set_origin(q->origin);
            ps->body_set_state(q->body, Physics2DServer::BODY_STATE_TRANSFORM, global * xform);
        }
        if (bake_navigation && ns) {
            for (const Map<CellKey, Quadrant::NavRegion>::Element *n = q->nav_regions.front(); n; n = n->next()) {
                if (n->value().region.is_valid()) {
                    ns->region_set_transform(n->value().region, nav_rel * n->value().xform);
                }
            }
        }
        for (const Map<CellKey, RID>::Element *o = q->occluders.front(); o; o = o->next()) {
            // The lookup relies on both maps having the same keys, which holds because they are
            // filled and cleared together.
            vs->canvas_light_occluder_set_transform(o->value(), global * q->occluder_xforms[o->key()]);
        }
    }
}

// Takes a quadrant coordinate, not a cell: with size 16, cell (17, 2) is in quadrant (1, 0). An
// unknown quadrant gives an empty list.
Vector<RID> TileMap::get_quadrant_canvas_items(const Vector2 &p_quadrant) const {
    const Map<CellKey, Quadrant *>::Element *e =
        quadrant_map.find(CellKey(truncate_to<int32_t>(p_quadrant.x), truncate_to<int32_t>(p_quadrant.y)));
    return e ? e->value()->canvas_items : Vector<RID>();
}

// Invalid for an unknown quadrant and also while the shapes go to a collision parent.
RID TileMap::get_quadrant_body(const Vector2 &p_quadrant) const {
    const Map<CellKey, Quadrant *>::Element *e =
        quadrant_map.find(CellKey(truncate_to<int32_t>(p_quadrant.x), truncate_to<int32_t>(p_quadrant.y)));
    return e ? e->value()->body : RID();
}

// The transforms are in the map's space, without the map's own position, in cell key order.
Vector<Transform2D> TileMap::get_quadrant_navigation_transforms(const Vector2 &p_quadrant) const {
    Vector<Transform2D> xforms;
    const Map<CellKey, Quadrant *>::Element *e =
        quadrant_map.find(CellKey(truncate_to<int32_t>(p_quadrant.x), truncate_to<int32_t>(p_quadrant.y)));
    if (e) {
        for (const Map<CellKey, Quadrant::NavRegion>::Element *n = e->value()->nav_regions.front(); n; n = n->next()) {
            xforms.push_back(n->value().xform);
        }
    }
    return xforms;
}

int TileMap::get_quadrant_occluder_count(const Vector2 &p_quadrant) const {
    const Map<CellKey, Quadrant *>::Element *e =
        quadrant_map.find(CellKey(truncate_to<int32_t>(p_quadrant.x), truncate_to<int32_t>(p_quadrant.y)));
    return e ? e->value()->occluders.size() : 0;
}

// -- Settings -------------------------------------------------------------------------------------

void TileMap::set_tileset(const Ref<TileSet> &p_tileset) {
    // The old set must be disconnected first, or its later changes would still rebuild this map.
    if (tile_set.is_valid()) {
        tile_set->disconnect("changed", this, "_recreate_quadrants");
    }
    _clear_quadrants();
    tile_set = p_tileset;
    if (tile_set.is_valid()) {
        (void)tile_set->connect("changed", this, "_recreate_quadrants");
    } else {
        // Setting no tile set erases the cells as well. Replacing one set directly by another
        // keeps them, so going through null in between loses the map's contents.
        clear();
    }
    _recreate_quadrants();
    (void)emit_signal("settings_changed");
}

// Components below 1 are refused, and fractions are cut: 16.9 becomes 16.
void TileMap::set_cell_size(const Size2 &p_size) {
    ERR_FAIL_COND(p_size.x < 1 || p_size.y < 1);
    _clear_quadrants();
    cell_size = Size2i(truncate_to<int32_t>(p_size.x), truncate_to<int32_t>(p_size.y));
    _recreate_quadrants();
    (void)emit_signal("settings_changed");
}

// Quadrant keys are cell coordinates divided by this size, so quadrants made with the old size
// would be found under the wrong keys and cannot be kept.
void TileMap::set_quadrant_size(int p_size) {
    ERR_FAIL_COND_MSG(p_size < 1, "Quadrant size cannot be smaller than 1.");
    _clear_quadrants();
    quadrant_size = p_size;
    _recreate_quadrants();
    (void)emit_signal("settings_changed");
}

// Settings that move every cell rebuild all quadrants.
#define TILE_MAP_REBUILDING_SETTER(m_setter, m_type, m_field)                                                          \
    void TileMap::m_setter(m_type p_value) {                                                                           \
        _clear_quadrants();                                                                                            \
        m_field = p_value;                                                                                             \
        _recreate_quadrants();                                                                                         \
        (void)emit_signal("settings_changed");                                                                         \
    }

// These setters do not compare with the old value: setting the same value again also rebuilds
// everything and emits the signal.
TILE_MAP_REBUILDING_SETTER(set_mode, Mode, mode)
TILE_MAP_REBUILDING_SETTER(set_half_offset, HalfOffset, half_offset)
TILE_MAP_REBUILDING_SETTER(set_tile_origin, TileOrigin, tile_origin)
TILE_MAP_REBUILDING_SETTER(set_custom_transform, const Transform2D &, custom_transform)
TILE_MAP_REBUILDING_SETTER(set_compatibility_mode, bool, compatibility_mode)
TILE_MAP_REBUILDING_SETTER(set_centered_textures, bool, centered_textures)

void TileMap::set_y_sort_mode(bool p_enable) {
    _clear_quadrants();
    y_sort_mode = p_enable;
    // The quadrants' items are children of this canvas item, so the server can sort them among
    // themselves by height.
    VisualServer::get_singleton()->canvas_item_set_sort_children_by_y(get_canvas_item(), y_sort_mode);
    _recreate_quadrants();
    (void)emit_signal("settings_changed");
}

// The body mode is given once, when a quadrant is created, so changing it means making new bodies.
void TileMap::set_collision_use_kinematic(bool p_use_kinematic) {
    _clear_quadrants();
    use_kinematic = p_use_kinematic;
    _recreate_quadrants();
}

void TileMap::set_show_collision(bool p_value) {
    _clear_quadrants();
    show_collision = p_value;
    _recreate_quadrants();
}

// Asks for a deferred rebuild of the contents while quadrants and bodies stay. The first call
// queues the update, and the rest only join the list.
void TileMap::_mark_all_quadrants_dirty() {
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        _make_quadrant_dirty(e->value());
    }
}

void TileMap::set_bake_navigation(bool p_bake) {
    // Switching baking off needs the rebuild too, since that is what removes the existing regions.
    bake_navigation = p_bake;
    _mark_all_quadrants_dirty();
}

void TileMap::set_navigation_layers(uint32_t p_layers) {
    navigation_layers = p_layers;
    _mark_all_quadrants_dirty();
}

// Goes through set_collision_layer so that existing bodies follow. The shifted 1 is unsigned
// because bit 31 does not fit a signed int; bit 5 has the value 32.
void TileMap::set_collision_layer_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision layer bit must be between 0 and 31 inclusive.");
    const uint32_t bit = 1u << p_bit;
    set_collision_layer(p_value ? (collision_layer | bit) : (collision_layer & ~bit));
}

bool TileMap::get_collision_layer_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision layer bit must be between 0 and 31 inclusive.");
    return collision_layer & (1u << p_bit);
}

void TileMap::set_collision_mask_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision mask bit must be between 0 and 31 inclusive.");
    const uint32_t bit = 1u << p_bit;
    set_collision_mask(p_value ? (collision_mask | bit) : (collision_mask & ~bit));
}

bool TileMap::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return collision_mask & (1u << p_bit);
}

// The order matters: quadrants are released under the old flag, which tells what they own, and
// only then is the flag changed and the parent looked up.
void TileMap::set_collision_use_parent(bool p_use_parent) {
    if (use_parent == p_use_parent) {
        return;
    }
    _clear_quadrants();
    use_parent = p_use_parent;
    // Shapes on a parent contain this node's local transform, so its changes have to be reported
    // in that mode.
    set_notify_local_transform(use_parent);
    collision_parent = nullptr;
    // Outside the tree the parent stays null; entering the tree fills it in.
    if (use_parent && is_inside_tree()) {
        collision_parent = Object::cast_to<CollisionObject2D>(get_parent());
    }
    _recreate_quadrants();
}

// Existing bodies are updated in place without a rebuild. While a collision parent is used the
// value is just stored, and it takes effect when the quadrants get bodies of their own again.
void TileMap::set_collision_layer(uint32_t p_layer) {
    collision_layer = p_layer;
    if (use_parent || !Physics2DServer::get_singleton()) {
        return;
    }
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        Physics2DServer::get_singleton()->body_set_collision_layer(e->value()->body, collision_layer);
    }
}

void TileMap::set_collision_mask(uint32_t p_mask) {
    collision_mask = p_mask;
    if (use_parent || !Physics2DServer::get_singleton()) {
        return;
    }
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        Physics2DServer::get_singleton()->body_set_collision_mask(e->value()->body, collision_mask);
    }
}

void TileMap::set_collision_friction(float p_friction) {
    friction = p_friction;
    if (use_parent || !Physics2DServer::get_singleton()) {
        return;
    }
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        Physics2DServer::get_singleton()->body_set_param(e->value()->body, Physics2DServer::BODY_PARAM_FRICTION,
                                                         friction);
    }
}

void TileMap::set_collision_bounce(float p_bounce) {
    bounce = p_bounce;
    if (use_parent || !Physics2DServer::get_singleton()) {
        return;
    }
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        Physics2DServer::get_singleton()->body_set_param(e->value()->body, Physics2DServer::BODY_PARAM_BOUNCE,
                                                         bounce);
    }
}

// Reaches the existing occluders directly; those built later read the field in _rebuild_cell.
void TileMap::set_occluder_light_mask(int p_mask) {
    occluder_light_mask = p_mask;
    VisualServer *vs = VisualServer::get_singleton();
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        for (const Map<CellKey, RID>::Element *o = e->value()->occluders.front(); o; o = o->next()) {
            vs->canvas_light_occluder_set_light_mask(o->value(), occluder_light_mask);
        }
    }
}

// The flag is part of the recorded draw calls, so they have to be recorded again.
void TileMap::set_clip_uv(bool p_enable) {
    if (clip_uv == p_enable) {
        return;
    }
    _clear_quadrants();
    clip_uv = p_enable;
    _recreate_quadrants();
}

// The base class takes care of the node's own canvas item. The tiles are drawn in separate items,
// which need the mask as well.
void TileMap::set_light_mask(int p_light_mask) {
    CanvasItem::set_light_mask(p_light_mask);
    VisualServer *vs = VisualServer::get_singleton();
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        for (int i = 0; i < e->value()->canvas_items.size(); i++) {
            vs->canvas_item_set_light_mask(e->value()->canvas_items[i], get_light_mask());
        }
    }
}

void TileMap::set_material(const Ref<Resource> &p_material) {
    CanvasItem::set_material(p_material);
    _update_item_material_state();
}

void TileMap::set_use_parent_material(bool p_use_parent_material) {
    CanvasItem::set_use_parent_material(p_use_parent_material);
    _update_item_material_state();
}

// Applies to existing items the rule that _rebuild_cell uses for new ones: they follow the map
// when it has a material or itself takes its parent's.
void TileMap::_update_item_material_state() {
    VisualServer *vs = VisualServer::get_singleton();
    const bool use_parent_material = get_use_parent_material() || get_material().is_valid();
    for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
        for (int i = 0; i < e->value()->canvas_items.size(); i++) {
            vs->canvas_item_set_use_parent_material(e->value()->canvas_items[i], use_parent_material);
        }
    }
}

// Sets a cell from a dictionary with the keys id, flip_h, flip_y, transpose and auto_coord. The
// values stay variants and are handed to set_cell by its bound name.
void TileMap::_set_celld(const Vector2 &p_pos, const Dictionary &p_data) {
    // Read without inserting: a missing key is nil, and the caller's dictionary stays as it was.
    const Variant x = p_pos.x;
    const Variant y = p_pos.y;
    const Variant id = p_data.value_or_nil("id");
    const Variant flip_h = p_data.value_or_nil("flip_h");
    const Variant flip_v = p_data.value_or_nil("flip_y");
    const Variant transpose = p_data.value_or_nil("transpose");
    const Variant autotile_coord = p_data.value_or_nil("auto_coord");
    const Variant *args[7] = {&x, &y, &id, &flip_h, &flip_v, &transpose, &autotile_coord};
    Variant::CallError error;
    (void)call("set_cell", args, 7, error);
}

// With a collision parent, that object's own settings count, so the map's are taken out of the
// editor. The switch itself stays visible, or the mode could not be left there.
void TileMap::_validate_property(PropertyInfo &r_property) const {
    if (use_parent && r_property.name != "collision_use_parent" &&
        String(r_property.name).begins_with("collision_")) {
        r_property.usage = PROPERTY_USAGE_NOEDITOR;
    }
}

String TileMap::get_configuration_warning() const {
    String warning = Node2D::get_configuration_warning();
    // Also true while the node is outside the tree, since the parent is looked up on entering.
    if (use_parent && !collision_parent) {
        if (!warning.empty()) {
            warning += "\n\n";
        }
        warning += "While \"collision_use_parent\" is on, the parent must be a CollisionObject2D that takes the "
                   "tile shapes.";
    }
    return warning;
}

// -- Notifications --------------------------------------------------------------------------------

void TileMap::_notification(int p_what) {
    switch (p_what) {
        case NOTIFICATION_ENTER_TREE: {
            navigation_node = nullptr;
            // Looks upwards from this node and stops at the first ancestor that is not a Node2D.
            // Finding a Navigation2D also turns baking on, whatever the setting was.
            for (Node *n = this; n && Object::cast_to<Node2D>(n); n = n->get_parent()) {
                if (n->is_class("Navigation2D")) {
                    navigation_node = Object::cast_to<Node2D>(n);
                    bake_navigation = true;
                    break;
                }
            }
            if (use_parent) {
                // Done before collision_parent changes, so that no old quadrant is released
                // against the new parent.
                _clear_quadrants();
                collision_parent = Object::cast_to<CollisionObject2D>(get_parent());
            }
            pending_update = true;
            // Ends by running the update itself, so the call after it returns at its guard.
            _recreate_quadrants();
            update_dirty_quadrants();
            _update_quadrant_transform();
            Ref<World2D> world = get_world_2d();
            if (world.is_valid()) {
                // Bodies may have been kept from an earlier stay in the tree or made just now;
                // this puts all of them into the present world's space.
                _update_quadrant_space(world->get_space());
            }
        } break;
        case NOTIFICATION_EXIT_TREE: {
            // Bodies and canvas items survive leaving the tree. What is tied to the parent, the
            // navigation map or the canvas is removed below.
            _update_quadrant_space(RID());
            VisualServer *vs = VisualServer::get_singleton();
            for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
                Quadrant *q = e->value();
                if (collision_parent && q->shape_owner >= 0) {
                    collision_parent->remove_shape_owner(uint32_t(q->shape_owner));
                    // Marks the owner as gone, so that erasing the quadrant later does not remove
                    // it a second time.
                    q->shape_owner = -1;
                }
                _clear_quadrant_nav_regions(q);
                for (const Map<CellKey, RID>::Element *o = q->occluders.front(); o; o = o->next()) {
                    vs->free(o->value());
                }
                q->occluders.clear();
                q->occluder_xforms.clear();
            }
            // Both nodes may be deleted while this one is outside the tree, so the pointers are
            // not kept.
            collision_parent = nullptr;
            navigation_node = nullptr;
        } break;
        case NOTIFICATION_TRANSFORM_CHANGED: {
            _update_quadrant_transform();
        } break;
        case NOTIFICATION_VISIBILITY_CHANGED: {
            VisualServer *vs = VisualServer::get_singleton();
            for (const Map<CellKey, Quadrant *>::Element *e = quadrant_map.front(); e; e = e->next()) {
                for (const Map<CellKey, RID>::Element *o = e->value()->occluders.front(); o; o = o->next()) {
                    // Occluders are attached to the canvas and not to this node's item, so hiding
                    // the node does not reach them by itself.
                    vs->canvas_light_occluder_set_enabled(o->value(), is_visible());
                }
            }
        } break;
        case NOTIFICATION_LOCAL_TRANSFORM_CHANGED: {
            // The local transform is contained in each shape on the parent, so the shapes have to
            // be made again.
            if (use_parent) {
                _recreate_quadrants();
            }
        } break;
        default:
            break;
    }
}

// -- Bindings -------------------------------------------------------------------------------------

void TileMap::_bind_methods() {
    // Some of these names are also used from inside the class: _recreate_quadrants by the tile
    // set's signal, update_dirty_quadrants by the message queue and set_cell by _set_celld.
    // Renaming one means changing the string there too.
    ClassDB::bind_method("set_tileset", &TileMap::set_tileset);
    ClassDB::bind_method("get_tileset", &TileMap::get_tileset);
    ClassDB::bind_method("set_mode", &TileMap::set_mode);
    ClassDB::bind_method("get_mode", &TileMap::get_mode);
    ClassDB::bind_method("set_half_offset", &TileMap::set_half_offset);
    ClassDB::bind_method("get_half_offset", &TileMap::get_half_offset);
    ClassDB::bind_method("set_custom_transform", &TileMap::set_custom_transform);
    ClassDB::bind_method("get_custom_transform", &TileMap::get_custom_transform);
    ClassDB::bind_method("set_cell_size", &TileMap::set_cell_size);
    ClassDB::bind_method("get_cell_size", &TileMap::get_cell_size);
    ClassDB::bind_method("_set_old_cell_size", &TileMap::_set_old_cell_size);
    ClassDB::bind_method("_get_old_cell_size", &TileMap::_get_old_cell_size);
    ClassDB::bind_method("set_quadrant_size", &TileMap::set_quadrant_size);
    ClassDB::bind_method("get_quadrant_size", &TileMap::get_quadrant_size);
    ClassDB::bind_method("set_tile_origin", &TileMap::set_tile_origin);
    ClassDB::bind_method("get_tile_origin", &TileMap::get_tile_origin);
    ClassDB::bind_method("set_clip_uv", &TileMap::set_clip_uv);
    ClassDB::bind_method("get_clip_uv", &TileMap::get_clip_uv);
    ClassDB::bind_method("set_y_sort_mode", &TileMap::set_y_sort_mode);
    ClassDB::bind_method("is_y_sort_mode_enabled", &TileMap::is_y_sort_mode_enabled);
    ClassDB::bind_method("set_show_collision", &TileMap::set_show_collision);
    ClassDB::bind_method("is_show_collision_enabled", &TileMap::is_show_collision_enabled);
    ClassDB::bind_method("set_compatibility_mode", &TileMap::set_compatibility_mode);
    ClassDB::bind_method("is_compatibility_mode_enabled", &TileMap::is_compatibility_mode_enabled);
    ClassDB::bind_method("set_centered_textures", &TileMap::set_centered_textures);
    ClassDB::bind_method("is_centered_textures_enabled", &TileMap::is_centered_textures_enabled);
    ClassDB::bind_method("set_collision_use_kinematic", &TileMap::set_collision_use_kinematic);
    ClassDB::bind_method("get_collision_use_kinematic", &TileMap::get_collision_use_kinematic);
    ClassDB::bind_method("set_collision_use_parent", &TileMap::set_collision_use_parent);
    ClassDB::bind_method("get_collision_use_parent", &TileMap::get_collision_use_parent);
    ClassDB::bind_method("set_collision_layer", &TileMap::set_collision_layer);
    ClassDB::bind_method("get_collision_layer", &TileMap::get_collision_layer);
    ClassDB::bind_method("set_collision_mask", &TileMap::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &TileMap::get_collision_mask);
    ClassDB::bind_method("set_collision_layer_bit", &TileMap::set_collision_layer_bit);
    ClassDB::bind_method("get_collision_layer_bit", &TileMap::get_collision_layer_bit);
    ClassDB::bind_method("set_collision_mask_bit", &TileMap::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &TileMap::get_collision_mask_bit);
    ClassDB::bind_method("set_collision_friction", &TileMap::set_collision_friction);
    ClassDB::bind_method("get_collision_friction", &TileMap::get_collision_friction);
    ClassDB::bind_method("set_collision_bounce", &TileMap::set_collision_bounce);
    ClassDB::bind_method("get_collision_bounce", &TileMap::get_collision_bounce);
    ClassDB::bind_method("set_bake_navigation", &TileMap::set_bake_navigation);
    ClassDB::bind_method("is_baking_navigation", &TileMap::is_baking_navigation);
    ClassDB::bind_method("set_navigation_layers", &TileMap::set_navigation_layers);
    ClassDB::bind_method("get_navigation_layers", &TileMap::get_navigation_layers);
    ClassDB::bind_method("set_occluder_light_mask", &TileMap::set_occluder_light_mask);
    ClassDB::bind_method("get_occluder_light_mask", &TileMap::get_occluder_light_mask);
    // The defaults belong to the last four parameters: no flips, no transposition, subtile (0, 0).
    ClassDB::bind_method("set_cell", &TileMap::set_cell, false, false, false, Vector2());
    ClassDB::bind_method("set_cellv", &TileMap::set_cellv, false, false, false, Vector2());
    ClassDB::bind_method("_set_celld", &TileMap::_set_celld);
    ClassDB::bind_method("get_cell", &TileMap::get_cell);
    ClassDB::bind_method("get_cellv", &TileMap::get_cellv);
    ClassDB::bind_method("is_cell_x_flipped", &TileMap::is_cell_x_flipped);
    ClassDB::bind_method("is_cell_y_flipped", &TileMap::is_cell_y_flipped);
    ClassDB::bind_method("is_cell_transposed", &TileMap::is_cell_transposed);
    ClassDB::bind_method("get_cell_autotile_coord", &TileMap::get_cell_autotile_coord);
    ClassDB::bind_method("fix_invalid_tiles", &TileMap::fix_invalid_tiles);
    ClassDB::bind_method("clear", &TileMap::clear);
    ClassDB::bind_method("get_used_cells", &TileMap::get_used_cells);
    ClassDB::bind_method("get_used_cells_by_id", &TileMap::get_used_cells_by_id);
    ClassDB::bind_method("get_used_rect", &TileMap::get_used_rect);
    ClassDB::bind_method("map_to_world", &TileMap::map_to_world, false);
    ClassDB::bind_method("world_to_map", &TileMap::world_to_map);
    ClassDB::bind_method("_clear_quadrants", &TileMap::_clear_quadrants);
    ClassDB::bind_method("_recreate_quadrants", &TileMap::_recreate_quadrants);
    ClassDB::bind_method("update_dirty_quadrants", &TileMap::update_dirty_quadrants);
    ClassDB::bind_method("update_bitmask_area", &TileMap::update_bitmask_area);
    // Two equal default corners, which update_bitmask_region takes as the whole map.
    ClassDB::bind_method("update_bitmask_region", &TileMap::update_bitmask_region, Vector2(), Vector2());
    ClassDB::bind_method("_set_tile_data", &TileMap::_set_tile_data);
    ClassDB::bind_method("_get_tile_data", &TileMap::_get_tile_data);

    const StringName map_class = "TileMap";
    ClassDB::add_property(map_class, PropertyInfo(Variant::INT, "mode", PROPERTY_HINT_ENUM, "Square,Isometric,Custom"),
                          "set_mode", "get_mode");
    ClassDB::add_property(map_class, PropertyInfo(Variant::OBJECT, "tile_set", PROPERTY_HINT_RESOURCE_TYPE, "TileSet"),
                          "set_tileset", "get_tileset");
    ClassDB::add_property_group(map_class, "Cell", "cell_");
    ClassDB::add_property(map_class, PropertyInfo(Variant::VECTOR2, "cell_size", PROPERTY_HINT_RANGE, "1,8192,1"),
                          "set_cell_size", "get_cell_size");
    ClassDB::add_property(map_class, PropertyInfo(Variant::INT, "cell_quadrant_size", PROPERTY_HINT_RANGE, "1,128,1"),
                          "set_quadrant_size", "get_quadrant_size");
    ClassDB::add_property(map_class, PropertyInfo(Variant::TRANSFORM2D, "cell_custom_transform"),
                          "set_custom_transform", "get_custom_transform");
    // The labels stand for the enum's values by position, so their order has to follow the enum.
    ClassDB::add_property(map_class,
                          PropertyInfo(Variant::INT, "cell_half_offset", PROPERTY_HINT_ENUM,
                                       "Offset X,Offset Y,Disabled,Offset Negative X,Offset Negative Y"),
                          "set_half_offset", "get_half_offset");
    ClassDB::add_property(map_class,
                          PropertyInfo(Variant::INT, "cell_tile_origin", PROPERTY_HINT_ENUM,
                                       "Top Left,Center,Bottom Left"),
                          "set_tile_origin", "get_tile_origin");
    ClassDB::add_property(map_class, PropertyInfo(Variant::BOOL, "cell_y_sort"), "set_y_sort_mode",
                          "is_y_sort_mode_enabled");
    ClassDB::add_property(map_class, PropertyInfo(Variant::BOOL, "show_collision"), "set_show_collision",
                          "is_show_collision_enabled");
    ClassDB::add_property(map_class, PropertyInfo(Variant::BOOL, "compatibility_mode"), "set_compatibility_mode",
                          "is_compatibility_mode_enabled");
    ClassDB::add_property(map_class, PropertyInfo(Variant::BOOL, "centered_textures"), "set_centered_textures",
                          "is_centered_textures_enabled");
    ClassDB::add_property(map_class, PropertyInfo(Variant::BOOL, "cell_clip_uv"), "set_clip_uv", "get_clip_uv");
    ClassDB::add_property_group(map_class, "Collision", "collision_");
    ClassDB::add_property(map_class, PropertyInfo(Variant::BOOL, "collision_use_parent"), "set_collision_use_parent",
                          "get_collision_use_parent");
    ClassDB::add_property(map_class, PropertyInfo(Variant::BOOL, "collision_use_kinematic"),
                          "set_collision_use_kinematic", "get_collision_use_kinematic");
    ClassDB::add_property(map_class, PropertyInfo(Variant::REAL, "collision_friction", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_collision_friction", "get_collision_friction");
    ClassDB::add_property(map_class, PropertyInfo(Variant::REAL, "collision_bounce", PROPERTY_HINT_RANGE, "0,1,0.01"),
                          "set_collision_bounce", "get_collision_bounce");
    ClassDB::add_property(map_class, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_2D_PHYSICS),
                          "set_collision_layer", "get_collision_layer");
    ClassDB::add_property(map_class, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_2D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    ClassDB::add_property_group(map_class, "Navigation", "");
    ClassDB::add_property(map_class, PropertyInfo(Variant::BOOL, "bake_navigation"), "set_bake_navigation",
                          "is_baking_navigation");
    ClassDB::add_property(map_class,
                          PropertyInfo(Variant::INT, "navigation_layers", PROPERTY_HINT_LAYERS_2D_NAVIGATION),
                          "set_navigation_layers", "get_navigation_layers");
    ClassDB::add_property_group(map_class, "Occluder", "occluder_");
    ClassDB::add_property(map_class, PropertyInfo(Variant::INT, "occluder_light_mask", PROPERTY_HINT_LAYERS_2D_RENDER),
                          "set_occluder_light_mask", "get_occluder_light_mask");

    // Emitted by the tile set, y sort and layout setters. The collision, navigation, occluder and
    // clip_uv setters change the map without it.
    ClassDB::add_signal(map_class, MethodInfo("settings_changed"));
    // "format" always reads 1, but a new node reads stored cells two words at a time: that layout
    // is the default a writer compares against.
    ClassDB::set_property_default(map_class, "format", int(FORMAT_1));

    ClassDB::bind_integer_constant(map_class, "", "INVALID_CELL", INVALID_CELL);
    ClassDB::bind_integer_constant(map_class, "", "MODE_SQUARE", MODE_SQUARE);
    ClassDB::bind_integer_constant(map_class, "", "MODE_ISOMETRIC", MODE_ISOMETRIC);
    ClassDB::bind_integer_constant(map_class, "", "MODE_CUSTOM", MODE_CUSTOM);
    ClassDB::bind_integer_constant(map_class, "", "HALF_OFFSET_X", HALF_OFFSET_X);
    ClassDB::bind_integer_constant(map_class, "", "HALF_OFFSET_Y", HALF_OFFSET_Y);
    ClassDB::bind_integer_constant(map_class, "", "HALF_OFFSET_DISABLED", HALF_OFFSET_DISABLED);
    ClassDB::bind_integer_constant(map_class, "", "HALF_OFFSET_NEGATIVE_X", HALF_OFFSET_NEGATIVE_X);
    ClassDB::bind_integer_constant(map_class, "", "HALF_OFFSET_NEGATIVE_Y", HALF_OFFSET_NEGATIVE_Y);
    ClassDB::bind_integer_constant(map_class, "", "TILE_ORIGIN_TOP_LEFT", TILE_ORIGIN_TOP_LEFT);
    ClassDB::bind_integer_constant(map_class, "", "TILE_ORIGIN_CENTER", TILE_ORIGIN_CENTER);
    ClassDB::bind_integer_constant(map_class, "", "TILE_ORIGIN_BOTTOM_LEFT", TILE_ORIGIN_BOTTOM_LEFT);
}
