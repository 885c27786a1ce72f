/*
 * Keeps a sparse grid of cells, each an item id with an orientation, and builds multimeshes,
 * collision shapes and navigation regions from it, grouped by octant. cell_map is the source; the
 * octants are derived from it and can be thrown away and rebuilt. An edit marks its octant dirty
 * and queues one deferred pass, which rebuilds dirty octants and deletes emptied ones. Settings
 * that change how cells are built rebuild the whole map. While baked meshes exist they replace the
 * multimeshes, but not collision or navigation. World and transform notifications attach, detach
 * and move what the octants own.
 */
#include "modules/gridmap/grid_map.h"

#include "core/object/class_db.h"
#include "core/object/message_queue.h"
#include "scene/3d/navigation.h"
#include "scene/resources/surface_tool.h"
#include "servers/navigation_server.h"
#include "servers/visual_server.h"

// Contents:
//   construction, cells, coordinates, deferred update and full rebuild, octant update and world,
//   notifications, settings, queries, baked meshes, stored form, bindings.

namespace {

// Looked up at each use, like visual and navigation below; the map stores no server pointer.
PhysicsServer *physics() {
    return PhysicsServer::get_singleton();
}

VisualServer *visual() {
    return VisualServer::get_singleton();
}

// The keys hold 16 bits a coordinate: a wider one would land on another cell.
bool fits_cell_key(int p_x, int p_y, int p_z) {
    return p_x >= GridMap::MIN_CELL_COORD && p_x <= GridMap::MAX_CELL_COORD && p_y >= GridMap::MIN_CELL_COORD &&
           p_y <= GridMap::MAX_CELL_COORD && p_z >= GridMap::MIN_CELL_COORD && p_z <= GridMap::MAX_CELL_COORD;
}

// Navigation is optional: without a server no region is made or freed.
NavigationServer *navigation() {
    return NavigationServer::get_singleton();
}

} // namespace

GridMap::GridMap() {
    // Bodies, regions and instances hold a copy of the global transform on their servers. Without
    // this request the node would not be told that it moved, and they would stay behind.
    set_notify_transform(true);
}

// The library lists this map as an owner, so it is told first that the map is going. The server
// objects are then freed by hand, since an RID is a plain handle and frees nothing when it is
// destroyed. The rebuild inside clear_baked_meshes finds no cells by then and makes nothing.
GridMap::~GridMap() {
    if (mesh_library.is_valid()) {
        mesh_library->unregister_owner(this);
    }
    _clear_cells_and_octants();
    clear_baked_meshes();
}

// -- Cells ----------------------------------------------------------------------------------------

GridMap::OctantKey GridMap::_octant_key_of(int p_x, int p_y, int p_z) const {
    // Truncating division: cells -7..7 share octant 0 with the default size.
    return OctantKey(p_x / octant_size, p_y / octant_size, p_z / octant_size);
}

// Places, replaces or, with a negative item, removes one cell. Apart from the body of a new octant
// nothing is built here: the cell, the octant's key set and its dirty flag change, and
// _octant_update does the rest later. A replaced cell needs no removal first, as the set keeps one
// copy of the key and the map entry is overwritten.
void GridMap::set_cell_item(int p_x, int p_y, int p_z, int p_item, int p_orientation) {
    // A bake shows the cells as they were, so an edit drops it and goes back to multimeshes.
    // _rebuild_octants only puts the same cells back; without the test of rebuilding, it would
    // lose the bake it is meant to keep and start another rebuild inside itself.
    if (!baked_meshes.empty() && !rebuilding) {
        clear_baked_meshes(); // rebuilds the octants
    }

    // The absolute value written out, so that the report names the expression itself.
    ERR_FAIL_INDEX((((p_x) < 0) ? (-(p_x)) : (p_x)), 1 << 20);
    ERR_FAIL_INDEX((((p_y) < 0) ? (-(p_y)) : (p_y)), 1 << 20);
    ERR_FAIL_INDEX((((p_z) < 0) ? (-(p_z)) : (p_z)), 1 << 20);
    // The checks above let through values below 2^20, far more than a key can hold. Cut to 16
    // signed bits, 40000 would become 40000 - 65536 = -25536 and overwrite that cell.
    ERR_FAIL_COND_MSG(!fits_cell_key(p_x, p_y, p_z), "Cell coordinates must lie between -32768 and 32767.");

    const CellKey key(p_x, p_y, p_z);
    const OctantKey octantkey = _octant_key_of(p_x, p_y, p_z);

    // Removing a cell that is already empty is not an error. The octant stays in octant_map even
    // after losing its last cell: the deferred update deletes it, so an octant that is filled
    // again before then is simply reused.
    if (p_item < 0) {
        if (!cell_map.has(key)) {
            return;
        }
        // A cell in cell_map must have its octant under the key computed with the current
        // octant_size. That is why a change of octant_size has to rebuild at once.
        ERR_FAIL_COND(!octant_map.has(octantkey));
        Octant *octant = octant_map[octantkey];
        octant->cells.erase(key);
        octant->dirty = true;
        cell_map.erase(key);
        _request_octant_update();
        return;
    }

    // The cell word holds 16 bits of item and the orientation's low 5 bits (33 is stored as 1). Only
    // 0 to 23 name a rotation; a cell with another is kept, as stored maps hold it, and is built
    // unrotated.
    ERR_FAIL_COND_MSG(p_item > MAX_CELL_ITEM, "Item ids must lie between 0 and 65535.");

    Map<OctantKey, Octant *>::Element *found = octant_map.find(octantkey);
    // The first cell of an octant creates its body, which copies the layer, mask, friction and
    // bounce of this moment. Setters of those values must therefore reach or rebuild the octants
    // that already exist.
    if (!found) {
        Octant *octant = memnew(Octant);
        PhysicsServer *ps = physics();
        octant->static_body = ps->body_create(PhysicsServer::BODY_MODE_STATIC, false);
        // Lets the result of a physics query on this body be traced back to the map node.
        ps->body_attach_object_instance_id(octant->static_body, get_instance_id());
        ps->body_set_collision_layer(octant->static_body, collision_layer);
        ps->body_set_collision_mask(octant->static_body, collision_mask);
        if (physics_material.is_valid()) {
            ps->body_set_param(octant->static_body, PhysicsServer::BODY_PARAM_FRICTION,
                               physics_material->get_friction());
            ps->body_set_param(octant->static_body, PhysicsServer::BODY_PARAM_BOUNCE, physics_material->get_bounce());
        }
        found = octant_map.insert(octantkey, octant);
        // Inside a world the body joins the physics space at once, still without shapes. Outside,
        // the octant waits for NOTIFICATION_ENTER_WORLD, which goes through the whole octant map.
        if (is_inside_world()) {
            _octant_enter_world(octantkey);
            _octant_transform(octantkey);
        }
    }

    Octant *octant = found->value();
    octant->cells.insert(key);
    octant->dirty = true;
    _request_octant_update();
    // The update requested above is only queued, so it will find this entry when it runs.
    cell_map[key] = Cell(p_item, p_orientation);
}

// INVALID_CELL_ITEM is returned for an empty cell and for coordinates out of range, but only the
// latter is reported as an error. The library is not asked, so an id that it lacks is returned as
// well.
int GridMap::get_cell_item(int p_x, int p_y, int p_z) const {
    ERR_FAIL_INDEX_V((((p_x) < 0) ? (-(p_x)) : (p_x)), 1 << 20, INVALID_CELL_ITEM);
    ERR_FAIL_INDEX_V((((p_y) < 0) ? (-(p_y)) : (p_y)), 1 << 20, INVALID_CELL_ITEM);
    ERR_FAIL_INDEX_V((((p_z) < 0) ? (-(p_z)) : (p_z)), 1 << 20, INVALID_CELL_ITEM);
    ERR_FAIL_COND_V_MSG(!fits_cell_key(p_x, p_y, p_z), INVALID_CELL_ITEM,
                        "Cell coordinates must lie between -32768 and 32767.");

    const Map<CellKey, Cell>::Element *e = cell_map.find(CellKey(p_x, p_y, p_z));
    return e ? e->value().item() : INVALID_CELL_ITEM;
}

// Returns -1 for an empty cell or bad coordinates. It cannot be confused with an orientation, as
// the stored 5 bits give 0 to 31.
int GridMap::get_cell_item_orientation(int p_x, int p_y, int p_z) const {
    ERR_FAIL_INDEX_V((((p_x) < 0) ? (-(p_x)) : (p_x)), 1 << 20, -1);
    ERR_FAIL_INDEX_V((((p_y) < 0) ? (-(p_y)) : (p_y)), 1 << 20, -1);
    ERR_FAIL_INDEX_V((((p_z) < 0) ? (-(p_z)) : (p_z)), 1 << 20, -1);
    ERR_FAIL_COND_V_MSG(!fits_cell_key(p_x, p_y, p_z), -1, "Cell coordinates must lie between -32768 and 32767.");

    const Map<CellKey, Cell>::Element *e = cell_map.find(CellKey(p_x, p_y, p_z));
    return e ? e->value().orientation() : -1;
}

// -- Coordinates ----------------------------------------------------------------------------------

Vector3 GridMap::world_to_map(const Vector3 &p_position) const {
    // The position is in the map's own space; the node's transform is not applied. Floor, not
    // truncation, keeps cells equally wide across zero: with size 2, x = -0.5 gives cell -1, where
    // truncation would give 0 and make that cell twice as wide. The result is not checked against
    // the range of a cell key.
    return Vector3(Math::floor(p_position.x / cell_size.x), Math::floor(p_position.y / cell_size.y),
                   Math::floor(p_position.z / cell_size.z));
}

Vector3 GridMap::map_to_world(int p_x, int p_y, int p_z) const {
    // On a centred axis the result is the middle of the cell, otherwise its low corner. With size
    // 2, cell -1 gives -2 uncentred and -2 + 1 = -1 centred, the middle of the span from -2 to 0.
    const Vector3 offset(center_x ? cell_size.x * 0.5 : 0.0, center_y ? cell_size.y * 0.5 : 0.0,
                         center_z ? cell_size.z * 0.5 : 0.0);
    return Vector3(p_x * cell_size.x + offset.x, p_y * cell_size.y + offset.y, p_z * cell_size.z + offset.z);
}

// Turns and scales an item about the point that map_to_world gives, in the map's own space. The
// scale goes into the basis alone: with cell size 2 and scale 0.5 the items are half as large but
// still stand 2 apart. Drawing, collision, navigation and baking share this transform, which keeps
// them aligned.
Transform GridMap::_cell_transform(const CellKey &p_key, const Cell &p_cell) const {
    Transform xform;
    xform.basis.set_orthogonal_index(p_cell.orientation());
    xform.basis.scale(Vector3(cell_scale, cell_scale, cell_scale));
    xform.origin = map_to_world(p_key.x(), p_key.y(), p_key.z());
    return xform;
}

// -- Deferred update and full rebuild -------------------------------------------------------------

void GridMap::_request_octant_update() {
    // One queued call serves a whole run of edits, because the callback goes through the octant
    // map and picks out the dirty ones. Filling 1000 cells in a loop queues one update.
    if (update_pending) {
        return;
    }
    (void)MessageQueue::get_singleton()->push_call(this, "_update_octants_callback");
    update_pending = true;
}

void GridMap::_update_octants_callback() {
    // set_clip runs this directly and clears the flag, so a call still waiting in the queue from
    // before arrives here with nothing to do.
    if (!update_pending) {
        return;
    }
    // Emptied octants are collected first and erased afterwards, so that the loop does not step on
    // from an element it has just removed.
    Vector<OctantKey> emptied;
    for (Map<OctantKey, Octant *>::Element *e = octant_map.front(); e; e = e->next()) {
        if (_octant_update(e->key())) {
            (void)emptied.push_back(e->key());
        }
    }
    for (int i = 0; i < emptied.size(); i++) {
        Map<OctantKey, Octant *>::Element *e = octant_map.find(emptied[i]);
        // _octant_update returned true only after it had freed the octant's body, regions and
        // multimeshes, so just the struct is left to delete.
        memdelete(e->value());
        octant_map.erase(e);
    }
    // Instances made in this pass were created without regard to the node's visibility. Without
    // this step, editing a hidden map would make the edited octants appear.
    if (is_inside_tree()) {
        _apply_visibility();
    }
    update_pending = false;
}

// Throws away the octants and puts the cells back through set_cell_item, so that they are
// regrouped and built with the current settings. Bodies are created again at once; shapes,
// multimeshes and regions follow in the deferred update.
void GridMap::_rebuild_octants() {
    rebuilding = true;
    // A copy is needed because the next call empties cell_map as well.
    const Map<CellKey, Cell> cells = cell_map;
    _clear_cells_and_octants();
    for (const Map<CellKey, Cell>::Element *e = cells.front(); e; e = e->next()) {
        const CellKey &key = e->key();
        set_cell_item(key.x(), key.y(), key.z(), e->value().item(), e->value().orientation());
    }
    rebuilding = false;
}

// Empties both maps together, so that no cell is left without an octant. An update may still be
// queued after this; it will find no octants, or just those added since, and needs no cancelling.
void GridMap::_clear_cells_and_octants() {
    for (Map<OctantKey, Octant *>::Element *e = octant_map.front(); e; e = e->next()) {
        // Leaving the world comes before freeing, and deleting comes last: both helpers look the
        // octant up in octant_map by its key. The map holds dangling pointers until it is cleared
        // after the loop, so nothing may look up an octant already passed.
        if (is_inside_world()) {
            _octant_exit_world(e->key());
        }
        _octant_clean_up(e->key());
        memdelete(e->value());
    }
    octant_map.clear();
    cell_map.clear();
}

// Frees what the octant owns on the servers but not the struct, which the caller deletes.
// Resetting the body's RID makes a second call harmless to the body: it finds an invalid handle
// and frees nothing.
void GridMap::_octant_clean_up(const OctantKey &p_key) {
    ERR_FAIL_COND(!octant_map.has(p_key));
    Octant *octant = octant_map[p_key];

    if (octant->static_body.is_valid()) {
        physics()->free(octant->static_body);
        octant->static_body = RID();
    }
    _free_regions_and_multimeshes(octant);
}

// Shared by the rebuild of a dirty octant, which keeps its body, and the final clean-up. Entries
// without a region, as kept outside a world, are just forgotten.
void GridMap::_free_regions_and_multimeshes(Octant *p_octant) {
    for (Map<CellKey, Octant::NavRegionEntry>::Element *e = p_octant->navigation_regions.front(); e; e = e->next()) {
        if (e->value().region.is_valid() && navigation()) {
            navigation()->free(e->value().region);
        }
    }
    p_octant->navigation_regions.clear();
    for (int i = 0; i < p_octant->multimeshes.size(); i++) {
        const Octant::MultimeshEntry &entry = p_octant->multimeshes[i];
        // The instance goes before the multimesh it shows, so it never refers to a freed base.
        if (entry.instance.is_valid()) {
            visual()->free(entry.instance);
        }
        if (entry.multimesh.is_valid()) {
            visual()->free(entry.multimesh);
        }
    }
    p_octant->multimeshes.clear();
}

// -- Octant update and world ----------------------------------------------------------------------

RID GridMap::_navigation_map() const {
    // The nearest Navigation ancestor, found on entering the world, takes precedence over the
    // world's own map. The fallback needs a world, so callers must be inside one.
    if (navigation_ancestor) {
        return navigation_ancestor->get_rid();
    }
    return get_world()->get_navigation_map();
}

// The caller must have checked that there is a navigation server and that the map is in a world,
// and it owns the returned region. p_transform is relative to the map. The region joins the
// navigation map last, when its layers, mesh and transform are set.
RID GridMap::_make_navigation_region(const Ref<NavigationMesh> &p_navmesh, const Transform &p_transform) const {
    NavigationServer *ns = navigation();
    const RID region = ns->region_create();
    ns->region_set_navigation_layers(region, navigation_layers);
    ns->region_set_navmesh(region, p_navmesh);
    ns->region_set_transform(region, get_global_transform() * p_transform);
    ns->region_set_map(region, _navigation_map());
    return region;
}

// Rebuilds one dirty octant from its cells. Returns true only when the octant has no cells left:
// its server objects are then freed, and the caller must delete the struct and erase the key. It
// does not erase the key itself because the caller is iterating over octant_map.
bool GridMap::_octant_update(const OctantKey &p_key) {
    ERR_FAIL_COND_V(!octant_map.has(p_key), false);
    Octant *octant = octant_map[p_key];
    if (!octant->dirty) {
        return false;
    }

    PhysicsServer *ps = physics();
    VisualServer *vs = visual();
    // The body is kept and refilled, so its RID, space and filters survive an edit. Shapes,
    // regions and multimeshes are made anew; without clearing them first, each update would add to
    // the old ones.
    ps->body_clear_shapes(octant->static_body);
    _free_regions_and_multimeshes(octant);

    if (octant->cells.empty()) {
        _octant_clean_up(p_key);
        return true;
    }

    // Regions need a navigation map and a global transform: outside a world they wait for
    // _octant_enter_world, which makes them from the entries kept here.
    const bool make_regions = bake_navigation && is_inside_world() && navigation();
    struct Placed {
        Transform transform;
        CellKey key;
    };
    // Cells with the same item share one multimesh. Five cells of item 2 and three of item 7 give
    // two multimeshes, with 5 and 3 instances, instead of eight separate objects.
    Map<int, Vector<Placed>> by_item; // ascending item id, cells in key order

    for (const Set<CellKey>::Element *E = octant->cells.front(); E; E = E->next()) {
        ERR_CONTINUE(!cell_map.has(E->get()));
        const Cell &cell = cell_map[E->get()];
        const int item = cell.item();
        // A cell whose item is not in the library stays in cell_map but builds nothing. It appears
        // once a library with that item is set, since that rebuilds the map.
        if (mesh_library.is_null() || !mesh_library->has_item(item)) {
            continue;
        }
        const Transform xform = _cell_transform(E->get(), cell);

        // While baked meshes exist they draw the cells, and multimeshes would draw them a second
        // time. Shapes and regions below do not depend on the bake. The item's own transform
        // applies first, then the cell's.
        if (baked_meshes.empty() && mesh_library->get_item_mesh(item).is_valid()) {
            (void)by_item[item].push_back({xform * mesh_library->get_item_mesh_transform(item), E->get()});
        }

        const Vector<MeshLibrary::ShapeData> shapes = mesh_library->get_item_shapes(item);
        for (int i = 0; i < shapes.size(); i++) {
            if (shapes[i].shape.is_null()) {
                continue;
            }
            // Shape transforms are relative to the body, which carries the map's global transform.
            // Moving the map thus never touches the shapes.
            ps->body_add_shape(octant->static_body, shapes[i].shape->get_rid(), xform * shapes[i].local_transform,
                               false);
        }

        const Ref<NavigationMesh> navmesh = mesh_library->get_item_navmesh(item);
        if (navmesh.is_valid()) {
            // The entry is kept even when no region can be made now, with its transform relative
            // to the map. _octant_enter_world and _octant_transform rely on it to make or move the
            // region later.
            Octant::NavRegionEntry entry;
            entry.transform = xform * mesh_library->get_item_navmesh_transform(item);
            if (make_regions) {
                entry.region = _make_navigation_region(navmesh, entry.transform);
            }
            octant->navigation_regions[E->get()] = entry;
        }
    }

    for (const Map<int, Vector<Placed>>::Element *e = by_item.front(); e; e = e->next()) {
        const Vector<Placed> &placed = e->value();
        const RID multimesh = vs->multimesh_create();
        // The size is fixed here, before any transform is written: placed.size() slots, filled
        // from 0 in the loop below.
        vs->multimesh_allocate(multimesh, placed.size(), VisualServer::MULTIMESH_TRANSFORM_3D,
                               VisualServer::MULTIMESH_COLOR_NONE, VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
        vs->multimesh_set_mesh(multimesh, mesh_library->get_item_mesh(e->key())->get_rid());
        for (int i = 0; i < placed.size(); i++) {
            // Relative to the map, like the shapes. The global transform sits on the instance
            // alone, so a moving map costs one call per multimesh, however many cells it has.
            vs->multimesh_instance_set_transform(multimesh, i, placed[i].transform);
        }

        const RID instance = vs->instance_create();
        vs->instance_set_base(instance, multimesh);
        vs->instance_set_portal_mode(instance, 3); // global: not placed in rooms
        // Outside a world the instance has no scenario and is not drawn; _octant_enter_world gives
        // it one along with the transform.
        if (is_inside_world()) {
            vs->instance_set_scenario(instance, get_world()->get_scenario());
            vs->instance_set_transform(instance, get_global_transform());
        }
        (void)octant->multimeshes.push_back({instance, multimesh});
    }

    octant->dirty = false;
    return false;
}

// Puts the octant into the world's physics space and scenario, and makes the navigation regions
// that could not exist before. It is also used for an octant just created inside a world, which
// has only an empty body by then.
void GridMap::_octant_enter_world(const OctantKey &p_key) {
    ERR_FAIL_COND(!octant_map.has(p_key));
    Octant *octant = octant_map[p_key];
    const Transform global = get_global_transform();
    const Ref<World> world = get_world();

    // The transform comes before the space, so the body does not show up in the new space at an
    // old position.
    physics()->body_set_state(octant->static_body, PhysicsServer::BODY_STATE_TRANSFORM, global);
    physics()->body_set_space(octant->static_body, world->get_space());
    for (int i = 0; i < octant->multimeshes.size(); i++) {
        visual()->instance_set_scenario(octant->multimeshes[i].instance, world->get_scenario());
        visual()->instance_set_transform(octant->multimeshes[i].instance, global);
    }

    if (!bake_navigation || mesh_library.is_null() || !navigation()) {
        return;
    }
    for (Map<CellKey, Octant::NavRegionEntry>::Element *e = octant->navigation_regions.front(); e; e = e->next()) {
        const Map<CellKey, Cell>::Element *cell = cell_map.find(e->key());
        // An erased cell leaves its entry behind until the deferred update, so the cell may be
        // missing. A region that already exists is kept: making another would overwrite its RID,
        // and the first could no longer be freed.
        if (!cell || e->value().region.is_valid()) {
            continue;
        }
        const Ref<NavigationMesh> navmesh = mesh_library->get_item_navmesh(cell->value().item());
        if (navmesh.is_valid()) {
            e->value().region = _make_navigation_region(navmesh, e->value().transform);
        }
    }
}

// Undoes _octant_enter_world without dropping what was built. Body and multimeshes live on outside
// a world, detached; regions are freed, but their entries keep the transforms, so entering a world
// again needs no rebuild.
void GridMap::_octant_exit_world(const OctantKey &p_key) {
    ERR_FAIL_COND(!octant_map.has(p_key));
    Octant *octant = octant_map[p_key];

    physics()->body_set_state(octant->static_body, PhysicsServer::BODY_STATE_TRANSFORM, get_global_transform());
    physics()->body_set_space(octant->static_body, RID());
    for (int i = 0; i < octant->multimeshes.size(); i++) {
        visual()->instance_set_scenario(octant->multimeshes[i].instance, RID());
    }
    for (Map<CellKey, Octant::NavRegionEntry>::Element *e = octant->navigation_regions.front(); e; e = e->next()) {
        if (e->value().region.is_valid()) {
            if (navigation()) {
                navigation()->free(e->value().region);
            }
            // The invalid RID tells _octant_enter_world to make a new region, and keeps a later
            // clean-up from freeing this one twice.
            e->value().region = RID();
        }
    }
}

// Passes a new global transform on to the servers. Body and instances take it as it is; a region
// has a place of its own within the map, so its transform is combined with the global one.
void GridMap::_octant_transform(const OctantKey &p_key) {
    ERR_FAIL_COND(!octant_map.has(p_key));
    Octant *octant = octant_map[p_key];
    const Transform global = get_global_transform();

    physics()->body_set_state(octant->static_body, PhysicsServer::BODY_STATE_TRANSFORM, global);
    if (bake_navigation && navigation()) {
        for (Map<CellKey, Octant::NavRegionEntry>::Element *e = octant->navigation_regions.front(); e; e = e->next()) {
            if (e->value().region.is_valid()) {
                navigation()->region_set_transform(e->value().region, global * e->value().transform);
            }
        }
    }
    for (int i = 0; i < octant->multimeshes.size(); i++) {
        visual()->instance_set_transform(octant->multimeshes[i].instance, global);
    }
}

// Server instances do not follow the node's visibility by themselves, so it is copied to the
// multimesh and baked instances. Collision and navigation stay active while the map is hidden.
void GridMap::_apply_visibility() {
    const bool visible = is_visible_in_tree();
    for (Map<OctantKey, Octant *>::Element *e = octant_map.front(); e; e = e->next()) {
        const Octant *octant = e->value();
        for (int i = 0; i < octant->multimeshes.size(); i++) {
            visual()->instance_set_visible(octant->multimeshes[i].instance, visible);
        }
    }
    for (int i = 0; i < baked_meshes.size(); i++) {
        visual()->instance_set_visible(baked_meshes[i].instance, visible);
    }
}

// -- Notifications --------------------------------------------------------------------------------

void GridMap::_notification(int p_what) {
    switch (p_what) {
    case NOTIFICATION_ENTER_WORLD: {
        // Must be settled before the octants enter, as the regions they make ask _navigation_map,
        // which reads it. The search starts at the map, climbs through Spatial parents and ends at
        // the first Navigation or the first parent that is not a Spatial.
        navigation_ancestor = nullptr;
        for (Node *node = this; node;) {
            navigation_ancestor = Object::cast_to<Navigation>(node);
            if (navigation_ancestor) {
                break;
            }
            node = Object::cast_to<Spatial>(node->get_parent());
        }
        // Entering the world places everything with this transform, so a transform notification
        // with the same value can be skipped.
        last_global_transform = get_global_transform();
        for (Map<OctantKey, Octant *>::Element *e = octant_map.front(); e; e = e->next()) {
            _octant_enter_world(e->key());
        }
        // Baked meshes belong to the map and not to an octant, so they are attached here
        // separately.
        for (int i = 0; i < baked_meshes.size(); i++) {
            visual()->instance_set_scenario(baked_meshes[i].instance, get_world()->get_scenario());
            visual()->instance_set_transform(baked_meshes[i].instance, get_global_transform());
        }
    } break;
    case NOTIFICATION_EXIT_WORLD: {
        for (Map<OctantKey, Octant *>::Element *e = octant_map.front(); e; e = e->next()) {
            _octant_exit_world(e->key());
        }
        // Cleared so that no pointer is kept to a node that may be freed while the map is out of
        // the world. The next entry searches again.
        navigation_ancestor = nullptr;
        for (int i = 0; i < baked_meshes.size(); i++) {
            visual()->instance_set_scenario(baked_meshes[i].instance, RID());
        }
    } break;
    case NOTIFICATION_VISIBILITY_CHANGED: {
        if (is_inside_tree()) {
            _apply_visibility();
        }
    } break;
    case NOTIFICATION_TRANSFORM_CHANGED: {
        const Transform global = get_global_transform();
        // Spares the server calls for every octant when the notification brings no real change.
        if (global == last_global_transform) {
            break;
        }
        for (Map<OctantKey, Octant *>::Element *e = octant_map.front(); e; e = e->next()) {
            _octant_transform(e->key());
        }
        last_global_transform = global;
        for (int i = 0; i < baked_meshes.size(); i++) {
            visual()->instance_set_transform(baked_meshes[i].instance, global);
        }
    } break;
    default:
        break;
    }
}

// -- Settings -------------------------------------------------------------------------------------

void GridMap::_reapply_collision_filters() {
    for (Map<OctantKey, Octant *>::Element *e = octant_map.front(); e; e = e->next()) {
        physics()->body_set_collision_layer(e->value()->static_body, collision_layer);
        physics()->body_set_collision_mask(e->value()->static_body, collision_mask);
    }
}

void GridMap::set_collision_layer(uint32_t p_layer) {
    collision_layer = p_layer;
    _reapply_collision_filters();
}

void GridMap::set_collision_mask(uint32_t p_mask) {
    collision_mask = p_mask;
    _reapply_collision_filters();
}

// Returns p_bits with one bit set or cleared: (5, 1, true) gives 7, (7, 0, false) gives 6. p_bit
// must be 0 to 31, which both callers check first. The unsigned 1u matters for bit 31, which does
// not fit a signed int.
static uint32_t with_bit(uint32_t p_bits, int p_bit, bool p_value) {
    return p_value ? (p_bits | (1u << p_bit)) : (p_bits & ~(1u << p_bit));
}

void GridMap::set_collision_layer_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision layer bit must be between 0 and 31 inclusive.");
    set_collision_layer(with_bit(collision_layer, p_bit, p_value));
}

bool GridMap::get_collision_layer_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision layer bit must be between 0 and 31 inclusive.");
    return (collision_layer & (1u << p_bit)) != 0;
}

void GridMap::set_collision_mask_bit(int p_bit, bool p_value) {
    ERR_FAIL_INDEX_MSG(p_bit, 32, "Collision mask bit must be between 0 and 31 inclusive.");
    set_collision_mask(with_bit(collision_mask, p_bit, p_value));
}

bool GridMap::get_collision_mask_bit(int p_bit) const {
    ERR_FAIL_INDEX_V_MSG(p_bit, 32, false, "Collision mask bit must be between 0 and 31 inclusive.");
    return (collision_mask & (1u << p_bit)) != 0;
}

void GridMap::set_physics_material(Ref<PhysicsMaterial> p_material) {
    physics_material = p_material;
    // Friction and bounce are copied into a body when it is created, so the bodies have to be made
    // again.
    _rebuild_octants();
}

void GridMap::set_bake_navigation(bool p_bake) {
    bake_navigation = p_bake;
    _rebuild_octants();
}

void GridMap::set_navigation_layers(uint32_t p_layers) {
    navigation_layers = p_layers;
    // Layers are given to a region when it is made; the rebuild replaces the existing regions.
    _rebuild_octants();
}

// The map registers as an owner of its library and leaves the old one first, so that it is listed
// with the current library alone. A null library is allowed: the cells are kept, but nothing is
// built from them.
void GridMap::set_mesh_library(const Ref<MeshLibrary> &p_library) {
    if (mesh_library.is_valid()) {
        mesh_library->unregister_owner(this);
    }
    mesh_library = p_library;
    if (mesh_library.is_valid()) {
        mesh_library->register_owner(this);
    }
    _rebuild_octants();
}

void GridMap::set_cell_size(const Vector3 &p_size) {
    // world_to_map divides by the size, so zero must not get in; negative sizes are refused too. A
    // rejected size leaves the map as it was, with no rebuild and no signal.
    ERR_FAIL_COND(p_size.x < 0.001 || p_size.y < 0.001 || p_size.z < 0.001);
    cell_size = p_size;
    // The cells keep their coordinates and move in space. The signal comes after the rebuild, so a
    // handler sees the new size and may edit cells.
    _rebuild_octants();
    (void)emit_signal("cell_size_changed", cell_size);
}

void GridMap::set_cell_scale(float p_scale) {
    cell_scale = p_scale;
    _rebuild_octants();
}

void GridMap::set_octant_size(int p_size) {
    // _octant_key_of divides by the size. A new size changes which octant a cell belongs to, so
    // the old octants cannot be kept.
    ERR_FAIL_COND(p_size == 0);
    octant_size = p_size;
    _rebuild_octants();
}

void GridMap::set_center_x(bool p_enable) {
    center_x = p_enable;
    _rebuild_octants();
}

void GridMap::set_center_y(bool p_enable) {
    center_y = p_enable;
    _rebuild_octants();
}

void GridMap::set_center_z(bool p_enable) {
    center_z = p_enable;
    _rebuild_octants();
}

void GridMap::resource_changed(const Ref<Resource> &p_resource) {
    (void)p_resource;
    // The whole map is rebuilt whichever resource changed, as the argument is not looked at.
    _rebuild_octants();
}

void GridMap::set_clip(bool p_enabled, bool p_clip_above, int p_floor, Vector3::Axis p_axis) {
    if (!p_enabled && !clip) {
        return;
    }
    // Repeating the current settings costs nothing; otherwise the code below would rebuild every
    // octant at once.
    if (p_enabled && clip && p_floor == clip_floor && p_clip_above == clip_above && p_axis == clip_axis) {
        return;
    }
    clip_floor = p_floor;
    clip_axis = p_axis;
    clip = p_enabled;
    clip_above = p_clip_above;
    for (Map<OctantKey, Octant *>::Element *e = octant_map.front(); e; e = e->next()) {
        e->value()->dirty = true;
    }
    // The callback returns early unless an update is pending, so the flag is set by hand and the
    // update runs now instead of from the queue.
    update_pending = true;
    _update_octants_callback();
}

void GridMap::set_use_in_baked_light(bool p_use) {
    use_in_baked_light = p_use;
}

// The cells go first, so the rebuild inside clear_baked_meshes has none to put back.
void GridMap::clear() {
    _clear_cells_and_octants();
    clear_baked_meshes();
}

// -- Queries --------------------------------------------------------------------------------------

Array GridMap::get_used_cells() const {
    // Sized once up front, then filled in key order. If the memory cannot be had, the result is an
    // empty array, the same as for an empty map.
    Array cells;
    if (cells.resize(cell_map.size()) != OK) {
        return Array();
    }
    int i = 0;
    for (const Map<CellKey, Cell>::Element *e = cell_map.front(); e; e = e->next()) {
        cells[i++] = Vector3(e->key().x(), e->key().y(), e->key().z());
    }
    return cells;
}

Array GridMap::get_used_cells_by_item(int p_item) const {
    Array cells;
    for (const Map<CellKey, Cell>::Element *e = cell_map.front(); e; e = e->next()) {
        if (e->value().item() == p_item) {
            (void)cells.push_back(Vector3(e->key().x(), e->key().y(), e->key().z()));
        }
    }
    return cells;
}

// A snapshot that hands out RIDs without their ownership; a later update may free them. As updates
// are deferred, an octant with dirty set may still show what it held before the last edits.
Vector<GridMap::OctantInfo> GridMap::get_octants() const {
    Vector<OctantInfo> out;
    for (const Map<OctantKey, Octant *>::Element *e = octant_map.front(); e; e = e->next()) {
        const Octant *octant = e->value();
        OctantInfo info;
        info.key = e->key();
        info.dirty = octant->dirty;
        info.cell_count = octant->cells.size();
        info.static_body = octant->static_body;
        for (int i = 0; i < octant->multimeshes.size(); i++) {
            (void)info.multimeshes.push_back(octant->multimeshes[i].multimesh);
            (void)info.instances.push_back(octant->multimeshes[i].instance);
        }
        for (const Map<CellKey, Octant::NavRegionEntry>::Element *n = octant->navigation_regions.front(); n;
             n = n->next()) {
            if (n->value().region.is_valid()) {
                (void)info.regions.push_back(n->value().region);
            }
        }
        // Counts entries with or without a region, so outside a world it can be 4 while regions is
        // empty.
        info.navigation_entries = octant->navigation_regions.size();
        (void)out.push_back(info);
    }
    return out;
}

// -- Baked meshes ---------------------------------------------------------------------------------

Array GridMap::get_meshes() const {
    if (mesh_library.is_null()) {
        return Array();
    }
    Array meshes;
    for (const Map<CellKey, Cell>::Element *e = cell_map.front(); e; e = e->next()) {
        const int item = e->value().item();
        if (!mesh_library->has_item(item)) {
            continue;
        }
        const Ref<Mesh> mesh = mesh_library->get_item_mesh(item);
        if (mesh.is_null()) {
            continue;
        }
        (void)meshes.push_back(_cell_transform(e->key(), e->value()) * mesh_library->get_item_mesh_transform(item));
        (void)meshes.push_back(Variant(mesh.ptr()));
    }
    return meshes;
}

// Merges the cells' triangles into one mesh per octant, with one surface per material, and lets
// those meshes replace the multimeshes. The key is computed as in set_cell_item, so a baked mesh
// covers the same cells as its octant.
void GridMap::make_baked_meshes(bool p_gen_lightmap_uv, float p_lightmap_uv_texel_size) {
    if (mesh_library.is_null()) {
        return;
    }

    // Per octant, one surface tool per material (ordered by the material's address).
    Map<OctantKey, Map<Ref<Material>, Ref<SurfaceTool>>> surface_map;
    for (const Map<CellKey, Cell>::Element *e = cell_map.front(); e; e = e->next()) {
        const int item = e->value().item();
        if (!mesh_library->has_item(item)) {
            continue;
        }
        const Ref<Mesh> mesh = mesh_library->get_item_mesh(item);
        if (mesh.is_null()) {
            continue;
        }
        const Transform xform = _cell_transform(e->key(), e->value());
        const OctantKey octantkey = _octant_key_of(e->key().x(), e->key().y(), e->key().z());
        Map<Ref<Material>, Ref<SurfaceTool>> &tools = surface_map[octantkey];

        for (int i = 0; i < mesh->get_surface_count(); i++) {
            // The tools collect triangles, so surfaces of lines or points are left out of the
            // bake.
            if (mesh->surface_get_primitive_type(i) != Mesh::PRIMITIVE_TRIANGLES) {
                continue;
            }
            const Ref<Material> material = mesh->surface_get_material(i);
            // Surfaces with the same material share a tool, whichever item they come from; those
            // without a material share the one under the null key. Two items with one material in
            // common thus end up in one surface.
            Map<Ref<Material>, Ref<SurfaceTool>>::Element *found = tools.find(material);
            if (!found) {
                Ref<SurfaceTool> tool;
                tool.instance();
                tool->begin(Mesh::PRIMITIVE_TRIANGLES);
                tool->set_material(material);
                found = tools.insert(material, tool);
            }
            // The vertices are moved into the map's space here. The instance therefore needs just
            // the map's global transform, and get_bake_meshes can hand out identity transforms.
            found->value()->append_from(mesh, i, xform);
        }
    }

    VisualServer *vs = visual();
    for (Map<OctantKey, Map<Ref<Material>, Ref<SurfaceTool>>>::Element *e = surface_map.front(); e; e = e->next()) {
        Ref<ArrayMesh> mesh;
        mesh.instance();
        for (Map<Ref<Material>, Ref<SurfaceTool>>::Element *t = e->value().front(); t; t = t->next()) {
            t->value()->commit(mesh);
        }

        BakedMesh baked;
        baked.mesh = mesh;
        baked.instance = vs->instance_create();
        vs->instance_set_portal_mode(baked.instance, 3); // global: not placed in rooms
        vs->instance_set_base(baked.instance, mesh->get_rid());
        vs->instance_attach_object_instance_id(baked.instance, get_instance_id());
        // Outside the tree the instance stays without a scenario until NOTIFICATION_ENTER_WORLD
        // attaches it.
        if (is_inside_tree()) {
            vs->instance_set_scenario(baked.instance, get_world()->get_scenario());
            vs->instance_set_transform(baked.instance, get_global_transform());
        }
        if (p_gen_lightmap_uv) {
            // Outside the tree there is no global transform to unwrap with: the map's own space.
            const Transform base = is_inside_tree() ? get_global_transform() : Transform();
            (void)mesh->lightmap_unwrap(base, p_lightmap_uv_texel_size);
        }
        (void)baked_meshes.push_back(baked);
    }

    // baked_meshes is filled by now, so the rebuilt octants get shapes and regions but no
    // multimeshes. Called earlier, this would leave the cells drawn twice.
    _rebuild_octants();
}

// Returns pairs of mesh and transform, the mesh first, unlike get_meshes. When there is no bake
// yet it makes one, with lightmap coordinates, so this getter can change the map. It returns
// nothing unless use_in_baked_light is set.
Array GridMap::get_bake_meshes() {
    if (!use_in_baked_light) {
        return Array();
    }
    if (baked_meshes.empty()) {
        make_baked_meshes(true, 0.1f);
    }
    Array meshes;
    for (int i = 0; i < baked_meshes.size(); i++) {
        (void)meshes.push_back(Variant(baked_meshes[i].mesh.ptr()));
        (void)meshes.push_back(Transform());
    }
    return meshes;
}

// The index counts baked meshes, not elements of the get_bake_meshes array: index 3 belongs to the
// pair at elements 6 and 7. The map still owns the returned instance.
RID GridMap::get_bake_mesh_instance(int p_idx) {
    ERR_FAIL_INDEX_V(p_idx, baked_meshes.size(), RID());
    return baked_meshes[p_idx].instance;
}

// Frees the instances, which are bare handles; the meshes are references and go with the list.
void GridMap::clear_baked_meshes() {
    for (int i = 0; i < baked_meshes.size(); i++) {
        if (baked_meshes[i].instance.is_valid()) {
            visual()->free(baked_meshes[i].instance);
        }
    }
    baked_meshes.clear();
    // Must follow the clearing: _octant_update makes multimeshes only while baked_meshes is empty.
    // This also means that a call without any bake still rebuilds the whole map.
    _rebuild_octants();
}

// -- Stored form ----------------------------------------------------------------------------------

bool GridMap::_set(const StringName &p_name, const Variant &p_value) {
    const String name = p_name;
    if (name == "data") {
        const Dictionary d = p_value;
        // A dictionary without "cells" leaves the present cells alone and just rebuilds them.
        if (d.has("cells")) {
            const PoolVector<int> cells = d.get("cells", Variant());
            const int amount = cells.size();
            // A cell takes three ints. A broken length is refused before cell_map is cleared, so
            // the old cells survive it.
            ERR_FAIL_COND_V(amount % 3, false);
            cell_map.clear();
            PoolVector<int>::Read r = cells.read();
            // The first two ints are the low and high half of the cell's key, the third is its
            // word. They pass through uint32_t because a negative int would otherwise fill the
            // upper half with ones: -1 must become 0xFFFFFFFF, not 64 set bits. If a key occurs
            // twice, the later cell wins.
            for (int i = 0; i < amount; i += 3) {
                // Bits outside the key's 48 are not part of any cell.
                const uint64_t key = uint64_t(uint32_t(r[i])) | (uint64_t(uint32_t(r[i + 1])) << 32);
                Cell cell;
                cell.word = uint32_t(r[i + 2]);
                cell_map[CellKey::from_key(key)] = cell;
            }
        }
        // cell_map was filled directly, so octants still match the old cells until this call. It
        // keeps baked meshes that were restored before the cells, where plain calls to
        // set_cell_item would drop them.
        _rebuild_octants();
        return true;
    }
    if (name == "baked_meshes") {
        // The stored list replaces the current one; its instances must be freed before the list is
        // filled again.
        clear_baked_meshes();
        const Array meshes = p_value;
        VisualServer *vs = visual();
        for (int i = 0; i < meshes.size(); i++) {
            BakedMesh bm;
            bm.mesh = Ref<Mesh>(meshes[i]);
            // An entry that is not a mesh is reported and skipped before an instance is made for
            // it, so the list may end up shorter than the stored one.
            ERR_CONTINUE(!bm.mesh.is_valid());
            bm.instance = vs->instance_create();
            vs->instance_set_portal_mode(bm.instance, 3);
            vs->instance_set_base(bm.instance, bm.mesh->get_rid());
            vs->instance_attach_object_instance_id(bm.instance, get_instance_id());
            if (is_inside_tree()) {
                vs->instance_set_scenario(bm.instance, get_world()->get_scenario());
                vs->instance_set_transform(bm.instance, get_global_transform());
            }
            (void)baked_meshes.push_back(bm);
        }
        // Lets the octants give up their multimeshes in favour of the meshes just restored.
        _rebuild_octants();
        return true;
    }
    return false;
}

// Writes what _set reads. The property names, the three ints per cell and their order must stay
// the same in both, or stored maps no longer load.
bool GridMap::_get(const StringName &p_name, Variant &r_ret) const {
    const String name = p_name;
    if (name == "data") {
        PoolVector<int> cells;
        if (cells.resize(cell_map.size() * 3) != OK) {
            return false;
        }
        {
            // The inner block ends the write access before the vector is put into the dictionary.
            PoolVector<int>::Write w = cells.write();
            int i = 0;
            for (const Map<CellKey, Cell>::Element *e = cell_map.front(); e; e = e->next(), i += 3) {
                // The 64-bit key is split into two ints, low half first. The casts keep the bit
                // pattern, so a half with its top bit set is stored as a negative number.
                w[i] = int32_t(uint32_t(e->key().key & 0xFFFFFFFF));
                w[i + 1] = int32_t(uint32_t(e->key().key >> 32));
                w[i + 2] = int32_t(e->value().word);
            }
        }
        Dictionary d;
        d["cells"] = cells;
        r_ret = d;
        return true;
    }
    if (name == "baked_meshes") {
        Array meshes;
        for (int i = 0; i < baked_meshes.size(); i++) {
            (void)meshes.push_back(Variant(baked_meshes[i].mesh.ptr()));
        }
        r_ret = meshes;
        return true;
    }
    return false;
}

void GridMap::_get_property_list(List<PropertyInfo> *p_list) const {
    // Listed only when there is a bake, so a map without one stores no empty array. Both
    // properties are for storage and not for the editor.
    if (!baked_meshes.empty()) {
        p_list->push_back(PropertyInfo(Variant::ARRAY, "baked_meshes", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
    }
    p_list->push_back(PropertyInfo(Variant::DICTIONARY, "data", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_STORAGE));
}

// -- Bindings -------------------------------------------------------------------------------------

void GridMap::_bind_methods() {
    ClassDB::bind_method("set_collision_layer", &GridMap::set_collision_layer);
    ClassDB::bind_method("get_collision_layer", &GridMap::get_collision_layer);
    ClassDB::bind_method("set_collision_mask", &GridMap::set_collision_mask);
    ClassDB::bind_method("get_collision_mask", &GridMap::get_collision_mask);
    ClassDB::bind_method("set_collision_mask_bit", &GridMap::set_collision_mask_bit);
    ClassDB::bind_method("get_collision_mask_bit", &GridMap::get_collision_mask_bit);
    ClassDB::bind_method("set_collision_layer_bit", &GridMap::set_collision_layer_bit);
    ClassDB::bind_method("get_collision_layer_bit", &GridMap::get_collision_layer_bit);
    ClassDB::bind_method("set_physics_material", &GridMap::set_physics_material);
    ClassDB::bind_method("get_physics_material", &GridMap::get_physics_material);
    ClassDB::bind_method("set_bake_navigation", &GridMap::set_bake_navigation);
    ClassDB::bind_method("is_baking_navigation", &GridMap::is_baking_navigation);
    ClassDB::bind_method("set_navigation_layers", &GridMap::set_navigation_layers);
    ClassDB::bind_method("get_navigation_layers", &GridMap::get_navigation_layers);
    ClassDB::bind_method("set_mesh_library", &GridMap::set_mesh_library);
    ClassDB::bind_method("get_mesh_library", &GridMap::get_mesh_library);
    ClassDB::bind_method("set_cell_size", &GridMap::set_cell_size);
    ClassDB::bind_method("get_cell_size", &GridMap::get_cell_size);
    ClassDB::bind_method("set_cell_scale", &GridMap::set_cell_scale);
    ClassDB::bind_method("get_cell_scale", &GridMap::get_cell_scale);
    ClassDB::bind_method("set_octant_size", &GridMap::set_octant_size);
    ClassDB::bind_method("get_octant_size", &GridMap::get_octant_size);
    // Trailing arguments are default values for the last parameters: a script that leaves out the
    // orientation gets 0.
    ClassDB::bind_method("set_cell_item", &GridMap::set_cell_item, 0);
    ClassDB::bind_method("get_cell_item", &GridMap::get_cell_item);
    ClassDB::bind_method("get_cell_item_orientation", &GridMap::get_cell_item_orientation);
    ClassDB::bind_method("world_to_map", &GridMap::world_to_map);
    ClassDB::bind_method("map_to_world", &GridMap::map_to_world);
    // Bound because _request_octant_update queues it by name; without the binding the deferred
    // update could not be called.
    ClassDB::bind_method("_update_octants_callback", &GridMap::_update_octants_callback);
    ClassDB::bind_method("resource_changed", &GridMap::resource_changed);
    ClassDB::bind_method("set_center_x", &GridMap::set_center_x);
    ClassDB::bind_method("get_center_x", &GridMap::get_center_x);
    ClassDB::bind_method("set_center_y", &GridMap::set_center_y);
    ClassDB::bind_method("get_center_y", &GridMap::get_center_y);
    ClassDB::bind_method("set_center_z", &GridMap::set_center_z);
    ClassDB::bind_method("get_center_z", &GridMap::get_center_z);
    ClassDB::bind_method("set_clip", &GridMap::set_clip, true, 0, Vector3::AXIS_X);
    ClassDB::bind_method("clear", &GridMap::clear);
    ClassDB::bind_method("get_used_cells", &GridMap::get_used_cells);
    ClassDB::bind_method("get_used_cells_by_item", &GridMap::get_used_cells_by_item);
    ClassDB::bind_method("get_meshes", &GridMap::get_meshes);
    ClassDB::bind_method("get_bake_meshes", &GridMap::get_bake_meshes);
    ClassDB::bind_method("get_bake_mesh_instance", &GridMap::get_bake_mesh_instance);
    ClassDB::bind_method("clear_baked_meshes", &GridMap::clear_baked_meshes);
    ClassDB::bind_method("make_baked_meshes", &GridMap::make_baked_meshes, false, 0.1f);
    ClassDB::bind_method("set_use_in_baked_light", &GridMap::set_use_in_baked_light);
    ClassDB::bind_method("get_use_in_baked_light", &GridMap::get_use_in_baked_light);

    const StringName grid_map = "GridMap";
    // Properties name their setter and getter by the strings bound above, so renaming one means
    // changing both places.
    ClassDB::add_property(grid_map,
                          PropertyInfo(Variant::OBJECT, "mesh_library", PROPERTY_HINT_RESOURCE_TYPE, "MeshLibrary"),
                          "set_mesh_library", "get_mesh_library");
    ClassDB::add_property(
        grid_map, PropertyInfo(Variant::OBJECT, "physics_material", PROPERTY_HINT_RESOURCE_TYPE, "PhysicsMaterial"),
        "set_physics_material", "get_physics_material");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::BOOL, "use_in_baked_light"), "set_use_in_baked_light",
                          "get_use_in_baked_light");
    ClassDB::add_property_group(grid_map, "Cell", "cell_");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::VECTOR3, "cell_size"), "set_cell_size", "get_cell_size");
    // The range guides the editor; set_octant_size does its own check for zero.
    ClassDB::add_property(grid_map, PropertyInfo(Variant::INT, "cell_octant_size", PROPERTY_HINT_RANGE, "1,1024,1"),
                          "set_octant_size", "get_octant_size");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::BOOL, "cell_center_x"), "set_center_x", "get_center_x");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::BOOL, "cell_center_y"), "set_center_y", "get_center_y");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::BOOL, "cell_center_z"), "set_center_z", "get_center_z");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::REAL, "cell_scale"), "set_cell_scale", "get_cell_scale");
    ClassDB::add_property_group(grid_map, "Collision", "collision_");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::INT, "collision_layer", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_layer", "get_collision_layer");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::INT, "collision_mask", PROPERTY_HINT_LAYERS_3D_PHYSICS),
                          "set_collision_mask", "get_collision_mask");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::BOOL, "bake_navigation"), "set_bake_navigation",
                          "is_baking_navigation");
    ClassDB::add_property(grid_map, PropertyInfo(Variant::INT, "navigation_layers", PROPERTY_HINT_LAYERS_3D_NAVIGATION),
                          "set_navigation_layers", "get_navigation_layers");

    ClassDB::bind_integer_constant(grid_map, "", "INVALID_CELL_ITEM", INVALID_CELL_ITEM);
    ClassDB::add_signal(grid_map, MethodInfo("cell_size_changed", PropertyInfo(Variant::VECTOR3, "cell_size")));
}
